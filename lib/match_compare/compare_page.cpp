/*
 * Turns a finished comparison into the page's JSON data and passes it on in pieces. write_page
 * fills the template and has write_page_data supply the data; that one decides which states are
 * kept whole, gathers the rest into bands, writes the head object with the facts and bands, and
 * then appends the kept states one at a time inside that same object. played_json goes back to the
 * run for each kept state's notes, texts and timeline, so the runs must still be readable while
 * the page is written.
 */
#include "lib/match_compare/compare_page.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "agent/step_rules.h"
#include "lib/match_compare/compare_template.h"
#include "lib/match_compare/json_report.h"
#include "lib/match_compare/text_report.h"

namespace compare {
namespace {

using transcript::line;

// A state the page keeps in full however long the match: one that differs,
// that either run was late on (a throw among them), or that carries a text
// note of the player's.
bool matters(const state_pair& p, const std::set<int>& differing) {
  return differing.count(p.a->index) || p.a->late() || p.b->late() || p.a->has_texts() ||
         p.b->has_texts();
}

// The states of a band, summed up: each run's decision times from the least
// to the most, and how many of them were late or differ.
struct time_span {
  // An empty span goes from +infinity to -infinity, so the first time added sets both ends; if
  // none is added, both stay infinite and json gives null, as JSON has no infinity.
  double least = std::numeric_limits<double>::infinity(), most = -least;

  void add(const std::optional<double>& ms) {
    if (!ms) return;
    least = std::min(least, *ms);
    most = std::max(most, *ms);
  }
  static line json(double v) {
    return std::isfinite(v) ? line(transcript::three_decimals(v)) : line(nullptr);
  }
};

struct band {
  // from is the start of the band's stretch of indices, to the index of the last state added, so
  // to may fall short of the stretch's end.
  int from = 0, to = 0;
  std::size_t count = 0, late_a = 0, late_b = 0, differing = 0;
  time_span a, b;

  void add(const state_pair& p, bool differs) {
    ++count;
    late_a += p.a->late();
    late_b += p.b->late();
    differing += differs;
    a.add(p.a->decision_ms());
    b.add(p.b->decision_ms());
  }
  // band_columns in write_page_data names these ten values in the same order, so a change to one
  // needs the same change to the other.
  line json() const {
    return line::array({from, to, count, time_span::json(a.least), time_span::json(a.most),
                        time_span::json(b.least), time_span::json(b.most), late_a, late_b,
                        differing});
  }
};

line optional_ms(const std::optional<double>& ms) {
  return ms ? line(transcript::three_decimals(*ms)) : line(nullptr);
}

line timeline_json(const transcript::step_times& t) {
  line out = line::object();
  // A time the run does not have is left out rather than written as null, unlike the missing
  // fields in played_json.
  for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS)
    if (t.*key.time) out[key.name] = transcript::three_decimals(*(t.*key.time));
  return out;
}

// A state as a run played it, its aside read back from the run.
line played_json(const run& r, const state_run& s) {
  const state_aside aside = r.aside_of(s);
  line notes = line::object(), texts = line::object();
  for (const auto& [name, value] : aside.notes) notes[name] = value;
  for (const auto& [name, text] : aside.texts) texts[name] = text;
  return {{"step", step_json(s.step())},
          {"sent", s.sent()},
          {"offers", s.offers() ? line(*s.offers()) : line(nullptr)},
          {"decision_ms", optional_ms(s.decision_ms())},
          {"headroom_ms", optional_ms(s.headroom_ms())},
          {"late", s.late()},
          {"cause", s.cause() ? line(s.cause()) : line(nullptr)},
          {"notes", notes},
          {"texts", texts},
          {"timeline", timeline_json(aside.timeline)}};
}

line facts_json(const comparison& c, const std::vector<std::string>& passed) {
  line facts = line::array();
  auto fact = [&](const char* label, const std::string& text) {
    facts.push_back(line::array({label, text}));
  };
  fact("A", run_words(*c.a));
  fact("B", run_words(*c.b));
  if (c.baseline) fact("baseline C", run_words(*c.baseline));
  fact("states compared", std::to_string(c.states.size()));
  fact("digests", c.undigested.empty() ? "each state's the same in every run"
                                       : "not carried by every run: the states are unchecked");
  fact("unstable states", c.tells_noise() ? std::to_string(c.unstable.size())
                                          : "not known (no baseline)");
  fact("differing steps", std::to_string(c.differing.size()) + " (" +
                              std::to_string(c.differing_stable) + " on stable states)");
  // Without a state timed in both runs there is no difference to give, so the fact is left out;
  // the headroom below is treated alike.
  if (c.decision.paired) {
    fact("decision time, B - A", "median " + interval_words(c.decision.b_less_a.median) +
                                     ", p99 " + interval_words(c.decision.b_less_a.p99));
  }
  if (c.headroom.paired) {
    fact("headroom, B - A", "median " + interval_words(c.headroom.b_less_a.median) + ", p99 " +
                                interval_words(c.headroom.b_less_a.p99));
  }
  fact("late steps", "A " + std::to_string(c.a_late.states.size()) + ", B " +
                         std::to_string(c.b_late.states.size()));
  fact("sent as an offer", "A " + std::to_string(c.a_offered) + ", B " +
                               std::to_string(c.b_offered));
  fact("result", result_words(c, passed));
  return facts;
}

}  // namespace

void write_page_data(const comparison& c, const std::vector<std::string>& passed,
                     const match_report::page_out& out) {
  std::set<int> differing;
  for (const step_change& d : c.differing) differing.insert(d.index);
  // Within the bound every state is kept; past it, those that matter (the
  // first PAGE_STATES_MOST of them), and the rest go into bands.
  const bool bounded = c.states.size() > PAGE_STATES_MOST;
  std::vector<bool> kept(c.states.size(), true);
  std::vector<band> bands;
  if (bounded) {
    std::size_t held = 0;
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      // Once the quota is full, a state that matters goes into a band like the others, where it
      // still adds to the late and differing counts.
      kept[i] = held < PAGE_STATES_MOST && matters(c.states[i], differing);
      held += kept[i];
    }
    const long first = c.states.front().a->index, last = c.states.back().a->index;
    // Adding 1 keeps the width above zero and the number of bands within PAGE_BANDS: indices 1 to
    // 50000 give 49999 / 1000 + 1 = 50, and index 50000 falls in stretch 49999 / 50 = 999, the
    // last when counted from 0.
    const long width = (last - first) / long(PAGE_BANDS) + 1;
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      if (kept[i]) continue;
      const state_pair& p = c.states[i];
      int from = int(first + (p.a->index - first) / width * width);
      // States come in rising index order, so a state belongs either to the last band or to a new
      // one; a stretch whose states are all kept, or that has none, gets no band.
      if (bands.empty() || bands.back().from != from) {
        bands.emplace_back();
        bands.back().from = from;
      }
      bands.back().to = p.a->index;
      bands.back().add(p, differing.count(p.a->index) > 0);
    }
  }
  line bands_json = line::array();
  for (const band& b : bands) bands_json.push_back(b.json());
  line head = {{"facts", facts_json(c, passed)},
               {"deadline_ms", STEP_DEADLINE_MS},
               {"noise_known", c.tells_noise()},
               {"a", {{"file", c.a->file}}},
               {"b", {{"file", c.b->file}}},
               {"states_compared", c.states.size()},
               {"first_index", c.states.empty() ? 0 : c.states.front().a->index},
               {"last_index", c.states.empty() ? 0 : c.states.back().a->index},
               {"states_most", PAGE_STATES_MOST},
               {"band_columns", line::array({"from", "to", "states", "a_least_ms", "a_most_ms",
                                             "b_least_ms", "b_most_ms", "a_late", "b_late",
                                             "differing"})},
               {"bands", bands_json}};
  // The text has to end with the head's closing brace, as the next line replaces that character
  // with a comma; the last out call writes the brace back after closing the array.
  std::string text = transcript::line_text(head);
  text.back() = ',';  // the states follow inside the same object
  out(text);
  out("\"states\":[");
  bool first = true;
  for (std::size_t i = 0; i < c.states.size(); ++i) {
    if (!kept[i]) continue;
    const state_pair& p = c.states[i];
    line s = {{"index", p.a->index},
              {"differs", differing.count(p.a->index) > 0},
              {"stable", !c.unstable.count(p.a->index)},
              {"a", played_json(*c.a, *p.a)},
              {"b", played_json(*c.b, *p.b)}};
    // first, rather than i, tells whether a comma is due, because state 0 may have gone into a
    // band.
    if (!first) out(",");
    first = false;
    out(transcript::line_text(s));
  }
  out("]}");
}

void write_page(const comparison& c, const std::vector<std::string>& passed,
                const match_report::page_out& out) {
  const match_report::page_part own[] = {{"/*compare_page.css*/", compare_page_css},
                                         {"/*compare_page.js*/", compare_page_js}};
  match_report::fill_kit_page(compare_page_html, own,
                              [&](const match_report::page_out& data) {
                                write_page_data(c, passed, data);
                              },
                              out);
}

bool page_file::write(const comparison& c, const std::vector<std::string>& passed) {
  // The callback has no failure of its own to report and returns true; the result is the one the
  // base class's write gives.
  return match_report::page_file::write([&](const match_report::page_out& out, std::string&) {
    write_page(c, passed, out);
    return true;
  });
}

}  // namespace compare
