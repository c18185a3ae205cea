# What the Debian cross toolchains share; a toolchain file sets CROSS_TRIPLET
# and CMAKE_SYSTEM_PROCESSOR, then includes this. The compilers are the ones
# Debian's g++-TRIPLET installs; libraries, headers and packages are looked
# for only under the target's library root that its cross packages install
# (/usr/TRIPLET); and qemu-user, given that root, runs the target's programs
# here: the tests, their discovery, and the programs the end-to-end tests
# start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CROSS_ROOT /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L ${CROSS_ROOT})
