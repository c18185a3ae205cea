# SPDX-License-Identifier: MIT
# add_step_agent(NAME SOURCES file... [PLAYER_ONLY])
#
# Builds an agent executable NAME around a player of your own, and with it
# NAME-replay and NAME-recorder (see docs/recording-and-replay.md; not for
# Windows), unless PLAYER_ONLY: then NAME alone, and nothing of the tools is
# compiled for it. SOURCES
# define choose_step (agent/decision.h) and whatever else the player needs.
# Usable from any project that has this repository through add_subdirectory
# or FetchContent, or its installed package through
# find_package(step_agent CONFIG); relative paths count from the calling
# CMakeLists.txt. The player's sources see the agent's headers
# ("agent/decision.h") and are compiled as C++20, optimised when the project
# sets no build type. Besides the programs it makes one target of its
# own, step_agent_player_NAME (the player's compiled files), whose name
# cannot meet one of the project's.
function(add_step_agent name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PLAYER_ONLY" "" "SOURCES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "add_step_agent(${name}): give the player's files after SOURCES")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_step_agent(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS} "
      "(it takes SOURCES file... and PLAYER_ONLY)")
  endif()
  # The player is compiled once and linked into every program made from it.
  set(player step_agent_player_${name})
  add_library(${player} OBJECT ${arg_SOURCES})
  target_link_libraries(${player} PUBLIC step_agent::loop)

  add_executable(${name})
  target_link_libraries(${name} PRIVATE ${player} step_agent::main step_agent::socket_platform)

  # Where the tools are built (POSIX hosts): NAME-replay plays a transcript's
  # states through the player offline, NAME-recorder is the agent that also
  # records its match.
  if(TARGET step_agent::replay AND NOT arg_PLAYER_ONLY)
    add_executable(${name}-replay)
    target_link_libraries(${name}-replay PRIVATE
      ${player} step_agent::replay_main step_agent::replay)
    add_executable(${name}-recorder)
    target_link_libraries(${name}-recorder PRIVATE
      ${player} step_agent::recorder_main step_agent::recorder step_agent::socket_platform)
  endif()
endfunction()
