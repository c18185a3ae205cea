#include <cerrno>
#include <cstring>

#include "lib/match_report/match_report.h"
#include "lib/match_report/page_data.h"
#include "lib/match_report/page_template.h"

namespace match_report {
namespace {

// The data as the text of a script element. No "<" may reach the page raw
// (a transcript string could otherwise end the element, or open a comment),
// and no "/" either, so that no string from a transcript reads as an address
// on the page: both are escaped, which JSON allows inside strings, the only
// place they can occur.
void escape_into(std::string_view json, std::string& out) {
  for (char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '/')
      out += "\\/";
    else
      out += c;
  }
}

// The data is escaped a piece of this size at a time, so that the copy
// stays small whatever the size of the match.
constexpr std::size_t ESCAPED_AT_ONCE = 1 << 16;

constexpr std::string_view CSS_MARKER = "/*page.css*/", JS_MARKER = "/*page.js*/",
                           DATA_MARKER = "/*data*/";

// The page, handed to `out` in pieces: the template with its style, its
// script and the match's data in place of their markers, in the order the
// template has them.
void write_page(const page_digest& d, const report_extras& extras,
                const std::function<void(std::string_view)>& out) {
  std::string_view rest = page_html;
  std::string escaped;
  while (!rest.empty()) {
    std::size_t at = rest.find("/*");
    std::string_view marker = at == std::string_view::npos ? "" : rest.substr(at);
    bool css = marker.starts_with(CSS_MARKER), js = marker.starts_with(JS_MARKER),
         data = marker.starts_with(DATA_MARKER);
    if (!css && !js && !data) {
      std::size_t upto = at == std::string_view::npos ? rest.size() : at + 2;
      out(rest.substr(0, upto));
      rest.remove_prefix(upto);
      continue;
    }
    out(rest.substr(0, at));
    if (css) out(page_css);
    if (js) out(page_js);
    if (data)
      write_data(d, extras, [&](std::string_view piece) {
        for (std::size_t from = 0; from < piece.size(); from += ESCAPED_AT_ONCE) {
          escaped.clear();
          escape_into(piece.substr(from, ESCAPED_AT_ONCE), escaped);
          out(escaped);
        }
      });
    rest.remove_prefix(at + (css ? CSS_MARKER : js ? JS_MARKER : DATA_MARKER).size());
  }
}

}  // namespace

std::string render_report(const transcript::match& m, const report_extras& extras) {
  std::string page;
  write_page(digest_of(m), extras, [&](std::string_view piece) { page += piece; });
  return page;
}

bool report_file::open(const std::string& path) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  return out_ ? true : failed();
}

bool report_file::write(const page_digest& d, const report_extras& extras) {
  write_page(d, extras, [&](std::string_view piece) {
    out_.write(piece.data(), std::streamsize(piece.size()));
  });
  out_.close();
  return out_ ? true : failed();
}

bool report_file::write(const transcript::match& m, const report_extras& extras) {
  return write(digest_of(m), extras);
}

bool report_file::failed() {
  error_ = std::strerror(errno);
  return false;
}

}  // namespace match_report
