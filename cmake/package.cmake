# The names this project's targets go by for other projects, and its
# installed package.
#
# Every target of this project is named step_agent_...; those another project
# may link or run are step_agent::NAME too, the same whether it takes this
# tree in (add_subdirectory, FetchContent) or finds the installed package
# (find_package(step_agent CONFIG)). A project that takes this tree in builds
# only what its own targets need, and installs none of it.
#
# Installed, everything goes where the platform's conventions put it
# (GNUInstallDirs: lib64 or lib/<multiarch> where that is the rule, and any
# CMAKE_INSTALL_<DIR> given); the headers into one folder of the include
# directory, step_agent/, so that "agent/decision.h" resolves there as it
# does in this tree.

# The kit's name as a package (the Debian one's, and what every tool's
# --version says it belongs to); its version is the project's; its licence
# (LICENSE), by its SPDX identifier, as the packages name it.
set(STEP_AGENT_PACKAGE_NAME step-agent)
set(STEP_AGENT_LICENSE MIT)
if(PROJECT_IS_TOP_LEVEL)
  # The docs go under the package's name, as Debian has them.
  set(CMAKE_INSTALL_DOCDIR share/doc/${STEP_AGENT_PACKAGE_NAME} CACHE PATH
      "Documentation (share/doc/${STEP_AGENT_PACKAGE_NAME})")
  include(GNUInstallDirs)
  set(STEP_AGENT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/step_agent)
  set(STEP_AGENT_INSTALL_CONFIGDIR ${CMAKE_INSTALL_LIBDIR}/cmake/step_agent)
endif()

# What a player's code includes: agent/decision.h and the headers it
# includes in turn, and no other (a test holds this list to those includes).
set(STEP_AGENT_PLAYER_HEADERS
  agent/decision.h
  agent/step_notes.h
  agent/step_rules.h
  link/layouts.h
  link/wire.h)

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
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/step_agent)
  endif()
endfunction()

# The package itself: the player's headers, the targets, add_step_agent,
# and the configuration and version that find_package reads. The version
# file answers a request for this major version, up to this version, and
# refuses any other major with CMake's own message.
function(step_agent_install_package)
  include(CMakePackageConfigHelpers)
  foreach(header IN LISTS STEP_AGENT_PLAYER_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${STEP_AGENT_INSTALL_INCLUDEDIR}/${folder})
  endforeach()
  install(EXPORT step_agent_targets NAMESPACE step_agent::
          DESTINATION ${STEP_AGENT_INSTALL_CONFIGDIR} FILE step_agent-targets.cmake)
  write_basic_package_version_file(step_agent-config-version.cmake
    COMPATIBILITY SameMajorVersion)
  # The libraries the installed ones were built with, which what links them
  # needs: simdjson, when the transcript reader has its quick parser.
  get_property(quick_reader GLOBAL PROPERTY step_agent_quick_reader)
  set(dependencies "")
  if(quick_reader)
    set(dependencies "find_dependency(simdjson)\n")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/step_agent-dependencies.cmake "${dependencies}")
  install(FILES cmake/step_agent-config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/step_agent-config-version.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/step_agent-dependencies.cmake
                cmake/step_agent.cmake
          DESTINATION ${STEP_AGENT_INSTALL_CONFIGDIR})

  # The batch script of a series over a cluster's job array; it finds the
  # runner and match-series in the bin folder beside this share folder.
  if(TARGET step_agent_match_series)
    install(PROGRAMS tools/match-array.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/step_agent)
  endif()

  # The same programs add_step_agent makes, for pkg-config.
  if(NOT WIN32)
    include(cmake/pkg_config.cmake)
    step_agent_pkg_config(step_agent "The step agent, all but its player's choose_step"
      step_agent_main step_agent_socket_platform step_agent_loop)
  endif()
  if(TARGET step_agent_replay)
    step_agent_pkg_config(step_agent_recorder
      "The step agent that records its match, all but its player's choose_step"
      step_agent_recorder_main step_agent_recorder step_agent_socket_platform)
    step_agent_pkg_config(step_agent_replay
      "The step agent's replay of a transcript, all but its player's choose_step"
      step_agent_replay_main step_agent_replay step_agent_loop)
  endif()
endfunction()

# The docs, and the Debian package of the whole install (cpack -G DEB in a
# build configured with CMAKE_INSTALL_PREFIX=/usr, as the deb preset is):
# step-agent_X.Y.Z_ARCH.deb. Its dependencies are the programs' shared
# libraries, as dpkg-shlibdeps finds them; the installed headers need no
# other package's.
function(step_agent_debian_package)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  file(GLOB pages docs/*.md docs/*.png)
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

  set(STEP_AGENT_PACKAGE_CONTACT "step agent maintainers <step-agent@example.org>" CACHE STRING
      "The Debian package's maintainer, as \"Name <address>\"")
  # Debian's changelog of a package of its own (a "native" one), as
  # usr/share/doc/step-agent/changelog.gz, compressed without a timestamp.
  configure_file(cmake/debian-changelog.in changelog @ONLY)
  if(STEP_AGENT_GZIP)
    execute_process(COMMAND ${STEP_AGENT_GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog
                    OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  step_agent_debian_copyright()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME ${STEP_AGENT_PACKAGE_NAME})
  set(CPACK_PACKAGE_CONTACT "${STEP_AGENT_PACKAGE_CONTACT}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console agent for a step-driven game server, and its kit")
  set(CPACK_PACKAGE_DESCRIPTION [[
The step agent answers every state of a game server with a step, within
its deadline, around a player's own choose_step function. The package holds
what builds an agent around a player (headers, libraries, a CMake package
and pkg-config files), the sparring server to play it against, and the
tools that show and sum up matches.]])
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A player's agent links the transcript library, and with it simdjson's;
  # the pipe's kits: the Python one is a module of Debian's python3, which
  # the package then needs; the JavaScript one, a package of nodejs (which
  # a player in JavaScript brings along), is declared as Debian names them.
  set(depends "")
  get_property(quick_reader GLOBAL PROPERTY step_agent_quick_reader)
  if(quick_reader)
    list(APPEND depends "libsimdjson-dev")
  endif()
  if(TARGET step_agent_pipe)
    list(APPEND depends "python3")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nodejs")
    set(CPACK_DEBIAN_PACKAGE_PROVIDES "node-step-pipe (= ${PROJECT_VERSION})")
  endif()
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endfunction()

# Debian's machine-readable copyright file, usr/share/doc/step-agent/copyright:
# the copyright line and the licence's text, both as LICENSE has them (each
# line of the text one space in, an empty one as " .").
function(step_agent_debian_copyright)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" line "${licence}")
  set(STEP_AGENT_COPYRIGHT "${CMAKE_MATCH_1}")
  string(FIND "${licence}" "Permission is hereby granted" start)
  if(NOT STEP_AGENT_COPYRIGHT OR start EQUAL -1)
    message(FATAL_ERROR "LICENSE has no copyright line or no MIT permission text")
  endif()
  string(SUBSTRING "${licence}" ${start} -1 text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(STEP_AGENT_LICENSE_TEXT " ${text}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-copyright.in copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()
