# Most of a build's CPU goes to the headers each compile unit parses and
# instantiates again (nlohmann/json's and GoogleTest's above all: including
# and using the JSON library costs a unit some 5 s). So every target of this
# project compiles its sources in batches, as CMake's unity build does: each
# batch of up to STEP_AGENT_BATCH_SIZE files is one unit, which parses those
# headers and instantiates their templates once. Left apart: a player's own
# files (step_agent_player_NAME, the user's code, where two files may well
# each have a helper of one name), and a target whose property
# STEP_AGENT_SOURCES_APART is set (a static library whose objects programs
# take one by one). So the files of one target share a unit: names at file
# scope (an anonymous namespace's included) must differ across them.
# CMAKE_UNITY_BUILD=OFF, given when configuring, compiles every file alone.
set(STEP_AGENT_BATCH_SIZE 8)

# step_agent_build_in_batches(DIRECTORY): the targets of DIRECTORY and of
# every directory below it; called once every target exists.
function(step_agent_build_in_batches directory)
  if(DEFINED CMAKE_UNITY_BUILD AND NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(apart ${target} STEP_AGENT_SOURCES_APART)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    # Off even where a project that takes this one in asks for unity builds
    # everywhere (CMAKE_UNITY_BUILD=ON).
    if(apart OR target MATCHES "^step_agent_player_")
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    else()
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${STEP_AGENT_BATCH_SIZE})
    endif()
  endforeach()
  get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS below)
    step_agent_build_in_batches(${subdirectory})
  endforeach()
endfunction()
