# Turns the page's template files into one C++ source, so that the report
# tool carries them inside itself:
#   cmake -DOUTPUT=page_template.cpp -DINPUTS="page.html;page.css;page.js" -P embed.cmake
# Each file becomes a std::string_view named for it (page.css: page_css),
# declared in page_template.h.
set(body "// Generated from the files of lib/match_report by embed.cmake; do not edit.\n")
string(APPEND body "#include \"lib/match_report/page_template.h\"\n\nnamespace match_report {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(file_name "${input}" NAME)
  string(MAKE_C_IDENTIFIER "${file_name}" name)
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n" bytes "${bytes}")
  string(APPEND body "\nstatic const char ${name}_bytes[] = {\n${bytes}'\\0'};\n")
  string(APPEND body "const std::string_view ${name}{${name}_bytes, ${size}};\n")
endforeach()
string(APPEND body "\n}  // namespace match_report\n")
file(WRITE "${OUTPUT}" "${body}")
