#include <cerrno>
#include <cstring>

#include "lib/match_report/match_report.h"
#include "lib/match_report/page_data.h"
#include "lib/match_report/page_fill.h"
#include "lib/match_report/page_template.h"

namespace match_report {
namespace {

// The page, handed to `out` in pieces: the template with its style, its
// script and the match's data in place of their markers.
void write_page(const page_digest& d, const report_extras& extras, const page_out& out) {
  const page_part parts[] = {{"/*page.css*/", page_css}, {"/*page.js*/", page_js}};
  fill_page(page_html, parts, "/*data*/",
            [&](const page_out& escaped) { write_data(d, extras, escaped); }, out);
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
