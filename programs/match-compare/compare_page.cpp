/*
 * Builds the page that sets runs A and B side by side and writes it to disk. write_page fills the
 * HTML template with styles and scripts and, at its data mark, the JSON that write_page_data hands
 * out in pieces, one state at a time, so the list of states is never held as one string. page_file
 * needs a successful open before write, and write commits the result only after the stream has
 * closed without error. When either returns false, the reason is in error_.
 */
#include "programs/match-compare/compare_page.h"

#include <cerrno>
#include <cstring>

#include "agent/step_rules.h"
#include "lib/match_report/page_template.h"
#include "programs/match-compare/compare_template.h"
#include "programs/match-compare/json_report.h"
#include "programs/match-compare/text_report.h"

namespace compare {
namespace {

using transcript::line;

line optional_ms(const std::optional<double>& ms) {
  return ms ? line(transcript::three_decimals(*ms)) : line(nullptr);
}

// Each key holds a pointer to a member of step_times. A time the run lacks is left out altogether,
// unlike decision_ms and headroom_ms, which stay as null.
line timeline_json(const transcript::step_times& t) {
  line out = line::object();
  for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS)
    if (t.*key.time) out[key.name] = transcript::three_decimals(*(t.*key.time));
  return out;
}

line played_json(const state_run& s) {
  // Both start as objects, so a state without notes or texts gives {} and not null.
  line notes = line::object(), texts = line::object();
  for (const auto& [name, value] : s.notes) notes[name] = value;
  for (const auto& [name, text] : s.texts) texts[name] = text;
  return {{"step", step_json(s.step)},
          {"sent", s.sent},
          {"offers", s.offers ? line(*s.offers) : line(nullptr)},
          {"decision_ms", optional_ms(s.decision_ms)},
          {"headroom_ms", optional_ms(s.headroom_ms)},
          {"late", s.late},
          {"cause", s.cause ? line(s.cause) : line(nullptr)},
          {"notes", notes},
          {"texts", texts},
          {"timeline", timeline_json(s.timeline)}};
}

line facts_json(const comparison& c, const std::vector<std::string>& passed) {
  // An array of [label, text] pairs, so the rows keep the order in which they are added here.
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
  // The B - A rows appear only when the figures were paired, so the number of rows varies.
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
  line head = {{"facts", facts_json(c, passed)},
               {"deadline_ms", STEP_DEADLINE_MS},
               {"noise_known", c.tells_noise()},
               {"a", {{"file", c.a->file}}},
               {"b", {{"file", c.b->file}}}};
  // The head's closing brace becomes a comma: {"a":1} would turn into {"a":1, and "states":[
  // continues it. The "]}" at the end closes both, so head must keep at least one member.
  std::string text = transcript::line_text(head);
  text.back() = ',';  // the states follow inside the same object
  out(text);
  out("\"states\":[");
  // Collected by index once, so each state below is a lookup and not a scan of c.differing.
  std::set<int> differing;
  for (const step_change& d : c.differing) differing.insert(d.index);
  bool first = true;
  for (const state_pair& p : c.states) {
    // A's index names the pair. "stable" says only that the index is not in c.unstable;
    // noise_known in the head tells whether that means anything.
    line s = {{"index", p.a->index},
              {"differs", differing.count(p.a->index) > 0},
              {"stable", !c.unstable.count(p.a->index)},
              {"a", played_json(*p.a)},
              {"b", played_json(*p.b)}};
    // The comma goes before each state but the first, so no states still gives a valid
    // "states":[].
    if (!first) out(",");
    first = false;
    out(transcript::line_text(s));
  }
  out("]}");
}

void write_page(const comparison& c, const std::vector<std::string>& passed,
                const match_report::page_out& out) {
  const match_report::page_part parts[] = {{"/*page.css*/", match_report::page_css},
                                           {"/*compare_page.css*/", compare_page_css},
                                           {"/*page_dom.js*/", match_report::page_dom_js},
                                           {"/*compare_page.js*/", compare_page_js}};
  match_report::fill_page(compare_page_html, parts, "/*data*/",
                          [&](const match_report::page_out& data) {
                            write_page_data(c, passed, data);
                          },
                          out);
}

bool page_file::open(const std::string& path) {
  if (!place_.open(path)) {
    error_ = place_.error();
    return false;
  }
  out_.open(place_.writing(), std::ios::binary | std::ios::trunc);
  return out_ ? true : failed();
}

// Good for one call after each open, since it closes the stream.
bool page_file::write(const comparison& c, const std::vector<std::string>& passed) {
  write_page(c, passed, [&](std::string_view piece) {
    out_.write(piece.data(), std::streamsize(piece.size()));
  });
  // Closing flushes what is still buffered, and an earlier write error stays set in the stream, so
  // this one check after it covers every piece.
  out_.close();
  if (!out_) return failed();
  if (place_.commit()) return true;
  error_ = place_.error();
  return false;
}

bool page_file::failed() {
  // errno is read before discard, whose own calls could overwrite it.
  error_ = std::strerror(errno);
  place_.discard();
  return false;
}

}  // namespace compare
