# add_step_agent(NAME SOURCES file...)
#
# Builds an agent executable NAME around a player of your own: SOURCES
# define choose_step (agent/decision.h) and whatever else the player needs.
# Usable from any project that has this repository through add_subdirectory
# or FetchContent; relative paths count from the calling CMakeLists.txt.
# The player's sources see the agent's headers ("agent/decision.h") and are
# compiled as C++20, optimised when the project sets no build type.
function(add_step_agent name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "add_step_agent(${name}): give the player's files after SOURCES")
  endif()
  # The player is compiled once and linked into every program made from it.
  add_library(${name}_player OBJECT ${arg_SOURCES})
  target_link_libraries(${name}_player PUBLIC agent_loop)

  add_executable(${name})
  target_link_libraries(${name} PRIVATE ${name}_player agent_main socket_platform)
endfunction()
