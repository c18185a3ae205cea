# The docs show the end of a program's --help as it prints it, from a line
# that begins with FROM: the list there is written once, in the program.
#   cmake -DPROGRAM=... -DFROM="faults (" -DPAGE=docs/x.md -P help_shown.cmake
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help exited with ${status}")
endif()
string(FIND "${help}" "\n${FROM}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} --help has no line that begins with \"${FROM}\"")
endif()
math(EXPR at "${at} + 1")
string(SUBSTRING "${help}" ${at} -1 tail)
file(READ "${PAGE}" page)
string(FIND "${page}" "```\n${tail}```" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "${PAGE} does not show the end of ${PROGRAM} --help, from \"${FROM}\", as it prints it:\n${tail}")
endif()
