# A cross build finds no GoogleTest for its target among Debian's packages,
# which hold it for the host only. It builds one, once, from the sources
# that Debian's googletest package installs, with the same toolchain, into
# its own build tree, and finds it there through GTest_DIR (a cross build's
# find-root rules keep CMAKE_PREFIX_PATH from reaching it).
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the target in a cross build")
set(target_googletest ${CMAKE_BINARY_DIR}/googletest)
set(config_dir ${target_googletest}/lib/cmake/GTest)
if(NOT EXISTS ${config_dir}/GTestConfig.cmake AND EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(STATUS "Building GoogleTest for ${CMAKE_SYSTEM_PROCESSOR} from ${GOOGLETEST_SOURCE}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${GOOGLETEST_SOURCE} -B ${target_googletest}/build
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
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
    message(WARNING "GoogleTest could not be built for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
set(GTest_DIR ${config_dir} CACHE PATH "GoogleTest's package configuration for the target" FORCE)
