// The comparison page's template, carried inside match-compare: the files
// compare_page.html, .css and .js of this folder, turned into a source file
// when it is built (lib/match_report/embed.cmake).
#pragma once

#include <string_view>

namespace compare {

extern const std::string_view compare_page_html;
extern const std::string_view compare_page_css;
extern const std::string_view compare_page_js;

}  // namespace compare
