# SPDX-License-Identifier: MIT
# The step agent's installed package: find_package(step_agent 1 CONFIG), then
# add_step_agent(NAME SOURCES file...) builds an agent around a player. Its
# libraries are step_agent::..., its programs step_agent::sparring-server,
# step_agent::match-runner, step_agent::match-report, step_agent::match-compare
# and step_agent::match-series (in the prefix's bin/ too). The tools' libraries were built with nlohmann_json, a library
# of headers only, and none of the installed headers needs it: a player's
# project needs nothing but threads, and simdjson when the package was built
# with it (the transcript reader's quick parser; step_agent-dependencies.cmake).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/step_agent-dependencies.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/step_agent-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/step_agent.cmake")
