# Cross-builds for 32-bit x86 Linux with Debian's g++-i686-linux-gnu (not
# g++-multilib, which Debian 12 will not install beside the s390x and aarch64
# cross compilers). An x86-64 kernel runs the result itself, given the i386
# loader and C++ runtime (libc6:i386 and libstdc++6:i386, which wine32:i386
# brings too), so the tests run natively, with no emulator between them and
# the agent; where those are missing, qemu-i386 runs them with the cross
# compiler's own libraries.
set(CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_EMULATOR "")
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$"
   OR NOT EXISTS /lib/ld-linux.so.2
   OR NOT (EXISTS /usr/lib/i386-linux-gnu/libstdc++.so.6 OR EXISTS /usr/lib32/libstdc++.so.6))
  set(CROSS_EMULATOR qemu-i386 -L /usr/${CROSS_TRIPLET})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
