# The names this project's targets go by for other projects, and its
# installed package.
#
# Every target of this project is named step_agent_...; those another project
# may link or run are step_agent::NAME too, the same whether it takes this
# tree in (add_subdirectory, FetchContent) or finds the installed package
# (find_package(step_agent CONFIG)). A project that takes this tree in builds
# only what its own targets need, and installs none of it.

# step_agent_private(TARGET): one of this project's own targets, built by
# default only when this project is the top-level one.
function(step_agent_private target)
  if(NOT PROJECT_IS_TOP_LEVEL)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# step_agent_target(TARGET NAME): TARGET is also step_agent::NAME, and goes
# into the installed package under that name.
function(step_agent_target target name)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    add_executable(step_agent::${name} ALIAS ${target})
  else()
    add_library(step_agent::${name} ALIAS ${target})
  endif()
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  step_agent_private(${target})
  if(PROJECT_IS_TOP_LEVEL)
    install(TARGETS ${target} EXPORT step_agent_targets
      RUNTIME DESTINATION bin
      ARCHIVE DESTINATION lib
      OBJECTS DESTINATION lib/step_agent)
  endif()
endfunction()

# The package itself: the headers under include/step_agent (so that
# "agent/decision.h" resolves as it does in this tree), the targets,
# add_step_agent and the configuration that find_package reads.
function(step_agent_install_package)
  set(config_dir lib/cmake/step_agent)
  install(DIRECTORY agent link DESTINATION include/step_agent
          FILES_MATCHING PATTERN "*.h")
  if(TARGET step_agent_match_series)
    # The batch script of a series over a cluster; it finds the runner and
    # match-series in the bin folder beside this share folder.
    install(PROGRAMS tools/match-array.sh DESTINATION share/step_agent)
  endif()
  if(TARGET step_agent_transcript)
    install(DIRECTORY lib/transcript lib/match_report
            DESTINATION include/step_agent/lib FILES_MATCHING PATTERN "*.h")
    install(DIRECTORY player_programs/replay player_programs/recorder
            DESTINATION include/step_agent/player_programs FILES_MATCHING PATTERN "*.h")
  endif()
  install(EXPORT step_agent_targets NAMESPACE step_agent:: DESTINATION ${config_dir}
          FILE step_agent-targets.cmake)
  set(STEP_AGENT_WITH_TOOLS OFF)
  if(TARGET step_agent_transcript)
    set(STEP_AGENT_WITH_TOOLS ON)
  endif()
  configure_file(cmake/step_agent-config.cmake.in step_agent-config.cmake @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/step_agent-config.cmake cmake/step_agent.cmake
          DESTINATION ${config_dir})
endfunction()
