# Cross-builds the agent for 32-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-i686-posix); 32-bit wine (wine32:i386) runs it here.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
