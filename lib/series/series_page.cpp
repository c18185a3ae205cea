/*
 * Turns a series, paired or plain, into one HTML page that carries its data as JSON. Each
 * write_series_page overload first builds a JSON object: the paired one adds to what
 * paired_series_json returns, the plain one makes a row for each match here. Both objects hold
 * "facts", an array of label and text pairs already worded for display. write_page then combines
 * the object with the embedded template, style and script, and a failure comes back as false with
 * the reason in `why`.
 */
#include "lib/series/series_page.h"

#include "lib/match_report/page_file.h"
#include "lib/match_report/page_fill.h"
#include "lib/outcome/tally.h"
#include "lib/series/series_template.h"
#include "lib/transcript/figures.h"

namespace series {
namespace {

transcript::line facts_json(const paired_series& s) {
  transcript::line facts = transcript::line::array();
  // Pushed onto an array, a braced pair stays a two-element array such as ["seeds","12"]; pushed
  // onto an object it would become a key and its value. The array also keeps the facts in the
  // order they are added here.
  facts.push_back({"seeds", std::to_string(s.pairs.size())});
  for (const figure_row& r : paired_figures(s.pairs)) facts.push_back({r.label, r.text});
  // A series without a sequential test gets no such row. The seed count is the number of ratios:
  // 12 of them end the text in "after 12 seeds".
  if (s.test)
    facts.push_back({"sequential test", s.test->what + ": " + s.test->verdict + " after " +
                                            std::to_string(s.test->ratios.size()) + " seeds"});
  return facts;
}

// A plain series' facts: the total's own figures, as its lines tell them.
transcript::line plain_facts(const std::vector<match_figures>& all) {
  transcript::line total = total_json(all);
  transcript::line facts = transcript::line::array();
  facts.push_back({"matches", std::to_string(all.size())});
  facts.push_back({"states", std::to_string(total["states_sent"].get<long>())});
  facts.push_back({"late steps", std::to_string(total["late_steps"].get<long>())});
  facts.push_back({"broke the protocol", std::to_string(total["broke_protocol"].get<long>())});
  // With no matches there is no worst seed to read, so the row is left out.
  if (!all.empty())
    facts.push_back({"worst match", "seed " + std::to_string(total["worst_seed"].get<std::uint32_t>())});
  // Only matches that have an outcome are tallied: of 10 matches with 7 outcomes, 7 go in. With
  // none, the row is dropped.
  std::vector<outcome::match_outcome> told;
  for (const match_figures& m : all)
    if (m.outcome) told.push_back(*m.outcome);
  if (!told.empty()) facts.push_back({"outcomes", outcome::tally_line(outcome::tally_of(told))});
  return facts;
}

// Empty both when a match has no outcome and when its outcome is unscored, so that neither passes
// for a score of 0.
std::optional<double> score_of(const match_figures& m) {
  if (m.outcome && m.outcome->scored()) return m.outcome->score;
  return std::nullopt;
}

// A row a match: what the page shows and sorts by, a few numbers and texts.
transcript::line plain_json(const std::vector<match_figures>& all,
                            const std::vector<std::string>& pages) {
  transcript::line matches = transcript::line::array();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const match_figures& m = all[i];
    // An absent number becomes JSON null, which stays distinct from a real 0.
    auto maybe = [](const std::optional<double>& v) {
      return v ? transcript::line(*v) : transcript::line();
    };
    // Without overshoot samples the latency is null and figures_of is not called. A match past the
    // end of `pages` gets "" as its page, so a short or empty list is fine.
    matches.push_back({{"seed", m.seed},
                       {"states", m.states_sent},
                       {"late", m.late_steps},
                       {"kept_protocol", m.kept_protocol()},
                       {"score", maybe(score_of(m))},
                       {"outcome", m.outcome ? outcome::describe(*m.outcome) : ""},
                       {"decision_p99", maybe(m.decision_p99_ms)},
                       {"latency_p99", m.overshoot_ms.empty()
                                           ? transcript::line()
                                           : transcript::line(transcript::figures_of(m.overshoot_ms).p99)},
                       {"page", i < pages.size() ? pages[i] : ""}});
  }
  return {{"type", "plain_series"}, {"matches", matches}, {"facts", plain_facts(all)}};
}

// The page into `path`, whole or not at all, with `data` as its data.
bool write_page(const transcript::line& data, const std::string& path, std::string& why) {
  const match_report::page_part own[] = {{"/*series_page.css*/", series_page_css},
                                         {"/*series_page.js*/", series_page_js}};
  match_report::page_file file;
  // Nothing is written unless the open succeeded. The callback reports no error of its own, so the
  // reason for either step's failure is taken from the file; on success `why` is left as it was.
  bool written = file.open(path) && file.write([&](const match_report::page_out& out, std::string&) {
    match_report::fill_kit_page(series_page_html, own,
                                [&](const match_report::page_out& out_data) {
                                  out_data(transcript::line_text(data));
                                },
                                out);
    return true;
  });
  if (!written) why = file.error();
  return written;
}

}  // namespace

bool write_series_page(const paired_series& s, const std::string& path, std::string& why) {
  transcript::line j = paired_series_json(s);
  j["facts"] = facts_json(s);
  return write_page(j, path, why);
}

bool write_series_page(const std::vector<match_figures>& matches,
                       const std::vector<std::string>& pages, const std::string& path,
                       std::string& why) {
  return write_page(plain_json(matches, pages), path, why);
}

}  // namespace series
