# The build's step of step_agent_manual_page (cmake/manual_page.cmake):
# PROGRAM --help, made into PAGE by MAKER, and PAGE.gz beside it with GZIP
# (compressed as Debian has it: no name, no time).
#   cmake -DPROGRAM=... -DMAKER=... -DNAME=... -DSUMMARY=... -DSOURCE=... -DPAGE=...
#         [-DGZIP=...] -P make_manual_page.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_FILE ${PAGE}.help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help exited with ${status}")
endif()
execute_process(COMMAND ${MAKER} ${NAME} ${SUMMARY} ${SOURCE} ${PAGE}.help ${PAGE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the manual page of ${NAME} was not made (${status})")
endif()
file(REMOVE ${PAGE}.help)
if(GZIP)
  execute_process(COMMAND ${GZIP} -9n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PAGE} was not compressed (${status})")
  endif()
endif()
