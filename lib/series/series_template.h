// The series page's template files, embedded by embed.cmake.
#pragma once

#include <string_view>

namespace series {

extern const std::string_view series_page_html, series_page_css, series_page_js;

}  // namespace series
