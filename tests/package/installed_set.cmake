# What the install holds, against what it should: this build installed into
# a scratch prefix, then
#   CHECK=headers: the headers, all in INCLUDEDIR/step_agent, are
#     agent/decision.h and what it includes in turn, no more and no fewer;
#   CHECK=targets: the exported targets are those docs/building-a-player.md
#     lists between its "<!-- targets -->" marks.
#   cmake -DCHECK=headers -DSOURCE_DIR=... -DBINARY_DIR=... -DPREFIX=...
#         -DINCLUDEDIR=include -DCONFIGDIR=lib/cmake/step_agent -P installed_set.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed (${status})")
endif()

# The headers that `header` includes ("dir/name.h", from the source tree's
# root), and those they include, into `found`.
function(included_by header)
  if(header IN_LIST found)
    return()
  endif()
  list(APPEND found ${header})
  file(STRINGS "${SOURCE_DIR}/${header}" lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    included_by(${included})
  endforeach()
  set(found ${found} PARENT_SCOPE)
endfunction()

function(differ what wanted got)
  list(SORT wanted)
  list(SORT got)
  if(NOT wanted STREQUAL got)
    string(REPLACE ";" "\n  " wanted "${wanted}")
    string(REPLACE ";" "\n  " got "${got}")
    message(FATAL_ERROR "${what}:\n  ${got}\nwhere it should be:\n  ${wanted}")
  endif()
endfunction()

if(CHECK STREQUAL "headers")
  set(found "")
  included_by(agent/decision.h)
  list(TRANSFORM found PREPEND "step_agent/")
  file(GLOB_RECURSE installed RELATIVE "${PREFIX}/${INCLUDEDIR}" "${PREFIX}/${INCLUDEDIR}/*")
  differ("the install's headers (in ${INCLUDEDIR})" "${found}" "${installed}")
elseif(CHECK STREQUAL "targets")
  file(READ "${SOURCE_DIR}/docs/building-a-player.md" page)
  string(REGEX MATCH "<!-- targets -->.*<!-- targets -->" listed "${page}")
  if(NOT listed)
    message(FATAL_ERROR "docs/building-a-player.md has no list between <!-- targets --> marks")
  endif()
  string(REGEX MATCHALL "`step_agent::[A-Za-z_-]+`" documented "${listed}")
  list(TRANSFORM documented REPLACE "`" "")
  file(STRINGS "${PREFIX}/${CONFIGDIR}/step_agent-targets.cmake" lines
       REGEX "^add_(library|executable)\\(step_agent::")
  list(TRANSFORM lines REPLACE "^add_[a-z]+\\((step_agent::[A-Za-z_-]+) .*" "\\1"
       OUTPUT_VARIABLE exported)
  differ("the exported targets" "${documented}" "${exported}")
else()
  message(FATAL_ERROR "CHECK=headers or CHECK=targets")
endif()
