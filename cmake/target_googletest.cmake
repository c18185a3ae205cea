# A build whose GoogleTest is not among the system's packages builds one,
# once, from the sources that Debian's googletest package installs, with the
# same compiler, toolchain and flags, into its own build tree, and finds it
# there through GTest_DIR (a cross build's find-root rules keep
# CMAKE_PREFIX_PATH from reaching it). Such builds are the cross builds
# (Debian packages GoogleTest for the host only) and, where those sources are
# there, a build with libc++ (Debian's GoogleTest is built with libstdc++,
# whose names a libc++ program cannot link with; a system whose own library
# is libc++ has no such sources and packages its GoogleTest with it).
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <version>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() {}" STEP_AGENT_WITH_LIBCXX)
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for a cross build or a libc++ build")
if(NOT CMAKE_CROSSCOMPILING
   AND NOT (STEP_AGENT_WITH_LIBCXX AND EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt))
  return()
endif()
set(target_googletest ${CMAKE_BINARY_DIR}/googletest)
set(config_dir ${target_googletest}/lib/cmake/GTest)
if(NOT EXISTS ${config_dir}/GTestConfig.cmake AND EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(STATUS "Building GoogleTest for this build from ${GOOGLETEST_SOURCE}")
  set(toolchain "")
  if(CMAKE_TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${GOOGLETEST_SOURCE} -B ${target_googletest}/build
            ${toolchain} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
            -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${target_googletest} -DCMAKE_INSTALL_LIBDIR=lib
            -DBUILD_GMOCK=OFF
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(NOT failed)
    # Two sources: more jobs would not help.
    execute_process(
      COMMAND ${CMAKE_COMMAND} --build ${target_googletest}/build --target install --parallel 2
      OUTPUT_QUIET RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(WARNING "GoogleTest could not be built for this build from ${GOOGLETEST_SOURCE}")
  endif()
endif()
set(GTest_DIR ${config_dir} CACHE PATH "GoogleTest's package configuration for this build" FORCE)
