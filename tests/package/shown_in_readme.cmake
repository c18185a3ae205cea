# The README shows the package projects the tests build, and the player they
# build: each file must appear in it as it is.
#   cmake -DREADME=... -DFILES="a;b" -P shown_in_readme.cmake
file(READ "${README}" readme)
foreach(path IN LISTS FILES)
  file(READ "${path}" text)
  string(FIND "${readme}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the README does not show ${path} as it is")
  endif()
endforeach()
