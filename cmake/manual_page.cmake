# step_agent_manual_page(TARGET "SUMMARY"): the manual page of TARGET's
# program, NAME.1 beside it (and NAME.1.gz where gzip is), made at build time from what
# the program's --help prints, which its option table makes: the page cannot
# drift from --help. SUMMARY is the page's NAME line ("match-compare -
# SUMMARY"). Installed into man1 with the program; for this project's own
# build on the host (a cross build's programs print the same pages). Every
# page is listed in the global property STEP_AGENT_MANUAL_PAGES as
# TARGET=PAGE, for the test that each page holds every option of its --help.
set(STEP_AGENT_MANUAL_PAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_manual_page.cmake)
find_program(STEP_AGENT_GZIP gzip)

function(step_agent_manual_page target summary)
  if(NOT PROJECT_IS_TOP_LEVEL OR CMAKE_CROSSCOMPILING OR NOT TARGET step_agent_manual_page)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  set(made ${page})
  set(installed ${page})
  if(STEP_AGENT_GZIP)
    list(APPEND made ${page}.gz)
    set(installed ${page}.gz)
  endif()
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}>
            -DMAKER=$<TARGET_FILE:step_agent_manual_page> -DNAME=${name} "-DSUMMARY=${summary}"
            "-DSOURCE=${STEP_AGENT_PACKAGE_NAME} ${PROJECT_VERSION}" -DPAGE=${page}
            -DGZIP=${STEP_AGENT_GZIP} -P ${STEP_AGENT_MANUAL_PAGE_SCRIPT}
    DEPENDS ${target} step_agent_manual_page ${STEP_AGENT_MANUAL_PAGE_SCRIPT}
    COMMENT "Making the manual page of ${name} from its --help"
    VERBATIM)
  add_custom_target(${target}_manual_page ALL DEPENDS ${made})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY STEP_AGENT_MANUAL_PAGES "${target}=${page}")
endfunction()
