#include <stdexcept>

#include "lib/match_report/match_report.h"
#include "lib/match_report/page_data.h"
#include "lib/match_report/page_fill.h"
#include "lib/match_report/page_template.h"

namespace match_report {
namespace {

// The page, handed to `out` in pieces: the template with its style, its
// script and the match's data in place of their markers.
// False, with `error` set, when the match's rows put aside could not be read
// back.
bool write_page(page_digest& d, const report_extras& extras, const page_out& out,
                std::string& error) {
  const page_part own[] = {{"/*page.js*/", page_js}};
  bool whole = true;
  fill_kit_page(page_html, own,
                [&](const page_out& escaped) { whole = write_data(d, extras, escaped, error); }, out);
  return whole;
}

}  // namespace

std::string render_report(const transcript::match& m, const report_extras& extras) {
  std::string page, error;
  page_digest d = digest_of(m);
  if (!write_page(d, extras, [&](std::string_view piece) { page += piece; }, error))
    throw std::runtime_error(error);
  return page;
}

bool report_file::write(page_digest& d, const report_extras& extras) {
  return page_file::write([&](const page_out& out, std::string& why) {
    return write_page(d, extras, out, why);
  });
}

bool report_file::write(const transcript::match& m, const report_extras& extras) {
  page_digest d = digest_of(m);
  return write(d, extras);
}

}  // namespace match_report
