# Cross-builds for 64-bit ARM with Debian's g++-aarch64-linux-gnu;
# qemu-aarch64 runs the result here.
set(CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
