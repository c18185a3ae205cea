# What the Debian cross toolchains share; a toolchain file sets CROSS_TRIPLET
# and CMAKE_SYSTEM_PROCESSOR, then includes this. The compilers are the ones
# Debian's g++-TRIPLET installs; libraries, headers and packages are looked
# for only under the target's library root that its cross packages install
# (/usr/TRIPLET); and qemu-user, given that root, runs the target's programs
# here (the tests, their discovery, and the programs the end-to-end tests
# start) unless the toolchain file says this machine runs them itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CROSS_ROOT /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A toolchain file whose target this machine runs itself sets CROSS_EMULATOR
# empty first.
if(NOT DEFINED CROSS_EMULATOR)
  set(CROSS_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L ${CROSS_ROOT})
endif()
if(CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_EMULATOR})
endif()
