# The build options were named AGENT_... before they became STEP_AGENT_...
# For a while an old name still builds what it asks for: its value moves to
# the new name, once, with a deprecation message naming it. An old and a new
# name given two values stop the run with one line naming both.
#
# step_agent_take_old_option(OLD NEW DEFAULT): NEW is defined already, with
# DEFAULT as its value when nobody gave it one.
function(step_agent_take_old_option old new default)
  if(NOT DEFINED ${old})
    return()
  endif()
  set(value "${${old}}")  # read as a variable, so that CMake counts it used
  if(NOT "${${new}}" STREQUAL "${default}" AND NOT "${${new}}" STREQUAL "${value}")
    message(FATAL_ERROR "${old}=${value} and ${new}=${${new}} disagree: ${old} is now "
      "${new}; give -D${new} alone (and -U${old})")
  endif()
  unset(${old} CACHE)
  get_property(help CACHE ${new} PROPERTY HELPSTRING)
  get_property(type CACHE ${new} PROPERTY TYPE)
  set(${new} "${value}" CACHE ${type} "${help}" FORCE)
  message(DEPRECATION "${old} is now ${new}: this build takes ${new}=${value}; "
    "give -D${new} from now on")
endfunction()
