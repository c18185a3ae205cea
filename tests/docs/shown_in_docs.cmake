# The README and the docs show the package projects the tests build, and the
# player they build: each file must appear, as it is, in one of the pages.
#   cmake -DPAGES="README.md;docs/x.md" -DFILES="a;b" -P shown_in_docs.cmake
foreach(path IN LISTS FILES)
  file(READ "${path}" wanted)
  set(shown FALSE)
  foreach(page IN LISTS PAGES)
    file(READ "${page}" text)
    string(FIND "${text}" "${wanted}" at)
    if(NOT at EQUAL -1)
      set(shown TRUE)
    endif()
  endforeach()
  if(NOT shown)
    message(FATAL_ERROR "neither the README nor the docs show ${path} as it is")
  endif()
endforeach()
