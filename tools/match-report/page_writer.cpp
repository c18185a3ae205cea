#include <cerrno>
#include <cstring>

#include "tools/match-report/match_page.h"
#include "tools/match-report/page_data.h"
#include "tools/match-report/page_template.h"

namespace match_page {
namespace {

// The data as the text of a script element. No "<" may reach the page raw
// (a transcript string could otherwise end the element, or open a comment),
// and no "/" either, so that no string from a transcript reads as an address
// on the page: both are escaped, which JSON allows inside strings, the only
// place they can occur.
std::string script_text(const nlohmann::json& data) {
  std::string json = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size() + json.size() / 64);
  for (char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '/')
      out += "\\/";
    else
      out += c;
  }
  return out;
}

// Puts `with` in place of the one `marker` of the template.
void fill(std::string& page, std::string_view marker, std::string_view with) {
  std::size_t at = page.find(marker);
  if (at != std::string::npos) page.replace(at, marker.size(), with);
}

}  // namespace

std::string render_report(const transcript::match& m, const report_extras& extras) {
  std::string page(page_html);
  fill(page, "/*page.css*/", page_css);
  fill(page, "/*page.js*/", page_js);
  fill(page, "/*data*/", script_text(page_data(m, extras)));
  return page;
}

bool report_file::open(const std::string& path) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  return out_ ? true : failed();
}

bool report_file::write(const transcript::match& m, const report_extras& extras) {
  out_ << render_report(m, extras);
  out_.close();
  return out_ ? true : failed();
}

bool report_file::failed() {
  error_ = std::strerror(errno);
  return false;
}

bool write_report(const transcript::match& m, const report_extras& extras,
                  const std::string& path, std::string& why) {
  report_file page;
  bool written = page.open(path) && page.write(m, extras);
  why = page.error();
  return written;
}

}  // namespace match_page
