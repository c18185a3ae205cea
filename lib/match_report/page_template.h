// The report page's template, carried inside the program: the files
// page.html, page.css, page_dom.js and page.js of this folder, turned into a source file
// when the program is built (embed.cmake).
#pragma once

#include <string_view>

namespace match_report {

extern const std::string_view page_html;
extern const std::string_view page_css;
extern const std::string_view page_dom_js;
extern const std::string_view page_js;

}  // namespace match_report
