# A build configured with an option's old name (AGENT_PLAYER) builds what it
# asked for: the value moves to the new name with a deprecation message, and
# CMake has no variable left over that it did not use.
#   cmake -DSOURCE=DIR -DSCRATCH=DIR -P old_option_name.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}" -DSTEP_AGENT_TESTS=OFF
          -DAGENT_PLAYER=examples/player/player.cpp
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
file(STRINGS "${SCRATCH}/CMakeCache.txt" player REGEX "^STEP_AGENT_PLAYER:")
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with -DAGENT_PLAYER failed: ${said}")
endif()
if(NOT said MATCHES "AGENT_PLAYER is now STEP_AGENT_PLAYER: this build takes STEP_AGENT_PLAYER=examples/player/player.cpp")
  message(FATAL_ERROR "no deprecation message naming STEP_AGENT_PLAYER: ${said}")
endif()
if(said MATCHES "not used by the project")
  message(FATAL_ERROR "CMake calls AGENT_PLAYER unused: ${said}")
endif()
if(NOT player STREQUAL "STEP_AGENT_PLAYER:STRING=examples/player/player.cpp")
  message(FATAL_ERROR "the cache holds ${player}")
endif()
