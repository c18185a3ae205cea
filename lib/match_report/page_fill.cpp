#include "lib/match_report/page_fill.h"

#include <string>
#include <vector>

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

}  // namespace

void fill_page(std::string_view html, std::span<const page_part> parts,
               std::string_view data_marker, const std::function<void(const page_out&)>& data,
               const page_out& out) {
  std::string_view rest = html;
  std::string escaped;
  auto escaping = [&](std::string_view piece) {
    for (std::size_t from = 0; from < piece.size(); from += ESCAPED_AT_ONCE) {
      escaped.clear();
      escape_into(piece.substr(from, ESCAPED_AT_ONCE), escaped);
      out(escaped);
    }
  };
  while (!rest.empty()) {
    std::size_t at = rest.find("/*");
    if (at == std::string_view::npos) {
      out(rest);
      return;
    }
    std::string_view marker = rest.substr(at);
    out(rest.substr(0, at));
    if (marker.starts_with(data_marker)) {
      data(escaping);
      rest.remove_prefix(at + data_marker.size());
      continue;
    }
    const page_part* part = nullptr;
    for (const page_part& p : parts)
      if (marker.starts_with(p.marker)) part = &p;
    if (part) {
      out(part->text);
      rest.remove_prefix(at + part->marker.size());
    } else {
      out("/*");
      rest.remove_prefix(at + 2);
    }
  }
}

void fill_kit_page(std::string_view html, std::span<const page_part> own,
                   const std::function<void(const page_out&)>& data, const page_out& out) {
  std::vector<page_part> parts = {{"/*page.css*/", page_css}, {"/*page_dom.js*/", page_dom_js}};
  parts.insert(parts.end(), own.begin(), own.end());
  fill_page(html, parts, "/*data*/", data, out);
}

}  // namespace match_report
