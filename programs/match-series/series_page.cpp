/*
 * Writes a paired series out as one HTML page. write_series_page fills the page template with the
 * style sheets, the script and the series' JSON, to which facts_json adds a "facts" list of label
 * and text rows. The bytes go to the file that whole_file hands out, and only commit() puts the
 * page in place, so every failure before it returns false with `why` set.
 */
#include "programs/match-series/series_page.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "lib/match_report/page_fill.h"
#include "lib/options/whole_file.h"
#include "lib/match_report/page_template.h"
#include "programs/match-series/series_template.h"

namespace series {
namespace {

transcript::line facts_json(const paired_series& s) {
  transcript::line facts = transcript::line::array();
  facts.push_back({"seeds", std::to_string(s.pairs.size())});
  for (const figure_row& r : paired_figures(s.pairs)) facts.push_back({r.label, r.text});
  // Without a sequential test the row is left out; a test with 12 ratios reads "after 12 seeds".
  if (s.test)
    facts.push_back({"sequential test", s.test->what + ": " + s.test->verdict + " after " +
                                            std::to_string(s.test->ratios.size()) + " seeds"});
  return facts;
}

}  // namespace

bool write_series_page(const paired_series& s, const std::string& path, std::string& why) {
  // Whole or not at all: a page that fails leaves an earlier one as it was.
  command_line::whole_file whole;
  if (!whole.open(path)) {
    why = whole.error();
    return false;
  }
  std::ofstream out(whole.writing(), std::ios::binary | std::ios::trunc);
  if (!out) {
    why = std::strerror(errno);
    return false;
  }
  const match_report::page_part parts[] = {{"/*page.css*/", match_report::page_css},
                                           {"/*series_page.css*/", series_page_css},
                                           {"/*series_page.js*/", series_page_js}};
  auto write = [&](std::string_view piece) { out.write(piece.data(), std::streamsize(piece.size())); };
  match_report::fill_page(series_page_html, parts, "/*data*/",
                          [&](const match_report::page_out& data) {
                            transcript::line j = paired_series_json(s);
                            j["facts"] = facts_json(s);
                            data(transcript::line_text(j));
                          },
                          write);
  // A failed write leaves the stream in its failed state, so the pieces above go unchecked and one
  // test after closing catches them all. Closing flushes what is still buffered, so it has to come
  // before both that test and the commit.
  out.close();
  if (!out) {
    why = std::strerror(errno);
    return false;
  }
  if (!whole.commit()) {
    why = whole.error();
    return false;
  }
  return true;
}

}  // namespace series
