# pkg-config files, for players built without CMake (plain Make, Meson):
#   c++ -std=c++20 player.cpp $(pkg-config --cflags --libs step_agent) -o my_player
# Each module is one program but its player, in one archive of its own:
# the player's choose_step is the one definition it leaves open, and the
# linker takes the program's main from the archive as the C runtime asks
# for it. One archive a program, so that no link order can go wrong.
# For POSIX hosts, where the recorder and the replay are built.

# The step_agent_... targets that TARGET links, itself included, in `out`.
function(step_agent_linked target out)
  set(found ${${out}})
  if(target IN_LIST found)
    return()
  endif()
  list(APPEND found ${target})
  get_target_property(linked ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(item IN LISTS linked interface)
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      if(item MATCHES "^step_agent_")
        step_agent_linked(${item} found)
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# step_agent_pkg_config(MODULE "DESCRIPTION" TARGET...): MODULE.pc, and the
# archive libMODULE_program.a it names, of every object the TARGETs link.
function(step_agent_pkg_config module description)
  set(targets "")
  foreach(target IN LISTS ARGN)
    step_agent_linked(${target} targets)
  endforeach()
  set(archive ${module}_program)
  add_library(${archive} STATIC)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_sources(${archive} PRIVATE $<TARGET_OBJECTS:${target}>)
      add_dependencies(${archive} ${target})
    endif()
  endforeach()
  install(TARGETS ${archive} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

  # The prefix, found from where the file is: the package may be installed
  # into another prefix than the one it was configured for (cmake --install
  # --prefix, dpkg -x), and its files keep their places relative to it.
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH up "/${pc_dir}" "/")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(prefix "\${pcfiledir}/${up}")
  set(libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(includedir "\${prefix}/${STEP_AGENT_INSTALL_INCLUDEDIR}")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(prefix "${CMAKE_INSTALL_PREFIX}")
    set(libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}/step_agent")
  endif()
  # The transcript reader's quick parser needs simdjson's library.
  get_property(quick_reader GLOBAL PROPERTY step_agent_quick_reader)
  set(libraries "")
  if(quick_reader AND step_agent_transcript IN_LIST targets)
    set(libraries " -lsimdjson")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/step_agent.pc.in ${module}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${module}.pc DESTINATION ${pc_dir})
endfunction()
