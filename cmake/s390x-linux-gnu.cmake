# Cross-builds for 64-bit IBM Z, a big-endian machine, with Debian's
# g++-s390x-linux-gnu; qemu-s390x runs the result here.
set(CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
