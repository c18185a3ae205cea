/*
 * Boils the timings of a replay down to one summary and tells it as text and as JSON. summarize()
 * does the counting, with compare() setting the player's steps against the transcript's; the
 * functions after it only format what it found. The verdict rests on summary::passed(), so slow
 * states above the warning time and steps that differ are told but fail nothing.
 */
#include "tools/replay/summary.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "agent/step_rules.h"
#include "tools/transcript/server_command.h"

namespace replay {
namespace {

// A player that threw and had offered nothing in time chose no step.
bool sends_a_choice(const state_timing& t) { return !t.threw || t.sent == sent_step::offered; }

// The word for the "sent" field of the JSON; `none` becomes "default" because the agent's default
// step would go out.
const char* sent_name(sent_step sent) {
  switch (sent) {
    case sent_step::returned: return "return";
    case sent_step::offered: return "offer";
    default: return "default";
  }
}

// Caps r.slowest itself, so the printed row and the JSON both hold at most this many.
constexpr std::size_t SLOWEST_SHOWN = 5;
// Caps only the list of indexes; r.differing goes on counting past it.
constexpr std::size_t DIFFERING_SHOWN = 5;

// Compares each state's step with the one the transcript holds for it; a
// step the agent sent for a late player is no choice of the player's.
void compare(const transcript::match& m, const std::vector<state_timing>& timings,
             summary& r) {
  // Points into m.steps, which outlives the map. If two steps share an index, the later one
  // counts.
  std::map<int, const transcript::step_record*> recorded;
  for (const transcript::step_record& step : m.steps) recorded[step.index] = &step;
  for (const state_timing& t : timings) {
    auto at = recorded.find(t.index);
    if (at == recorded.end() || !sends_a_choice(t)) continue;
    // A step with no `late` mark is taken as in time.
    if (at->second->late.value_or(false)) {
      ++r.late_in_transcript;
      continue;
    }
    ++r.compared;
    if (at->second->step == t.step) continue;
    ++r.differing;
    if (r.first_differing.size() < DIFFERING_SHOWN) r.first_differing.push_back(t.index);
  }
}

// Names the match by its seed if the header has one, else by its player. The player must be a
// string, as get<std::string>() throws on any other JSON type; dump() takes a seed of any type.
std::string about(const transcript::match& m) {
  const nlohmann::json& h = m.header;
  if (h.contains("seed")) return m.source + ", seed " + h["seed"].dump();
  if (h.contains("player") && h["player"].is_string())
    return m.source + ", player " + h["player"].get<std::string>();
  return m.source;
}

// One figure of the summary, its label in a column of its own.
void row(const std::string& label, const std::string& text) {
  std::printf("  %-16s %s\n", label.c_str(), text.c_str());
}

// Gives, for example, "12 (35.120 ms), 3 (20.004 ms)".
std::string slowest_text(const summary& r) {
  std::string text;
  char item[64];
  for (const state_timing& t : r.slowest) {
    std::snprintf(item, sizeof item, "%s%d (%.3f ms)", text.empty() ? "" : ", ", t.index, t.ms);
    text += item;
  }
  return text.empty() ? "none" : text;
}

// "3, 7, 12"
std::string states_text(const std::vector<int>& indexes) {
  std::string text;
  for (std::size_t i = 0; i < indexes.size(); ++i)
    text += (i ? ", " : "") + std::to_string(indexes[i]);
  return text;
}

// With 7 of 40 steps differing, the text gives both counts but only the first five indexes. The
// closing note is there because a difference need not be a mistake of the player's.
std::string differing_text(const summary& r) {
  std::string text = std::to_string(r.differing) + " of " + std::to_string(r.compared) +
                     " compared with the transcript";
  if (r.late_in_transcript)
    text += " (" + std::to_string(r.late_in_transcript) + " late in it, not compared)";
  if (r.differing == 0) return text;
  text += ", first at state";
  text += r.first_differing.size() > 1 ? "s " : " ";
  text += states_text(r.first_differing);
  return text + "\n                   (a player that reads the clock or keeps state from"
                " step to step differs by nature)";
}

// Gives "0", "1 (state 3)" or "2 (states 3, 7)".
std::string threw_text(const summary& r) {
  std::string text = std::to_string(r.threw.size());
  if (r.threw.empty()) return text;
  return text + (r.threw.size() == 1 ? " (state " : " (states ") + states_text(r.threw) + ")";
}

// "1 state", "3 states"
std::string counted(std::size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Three offers on two states, one of them sent, read "3 made on 2 states, 1 step sent as an offer
// (returned late)".
std::string offers_text(const summary& r) {
  return std::to_string(r.offers) + " made on " + counted(std::size_t(r.offering), "state") +
         ", " + counted(std::size_t(r.sent_offers), "step") + " sent as an offer (returned late)";
}

}  // namespace

// Adds up the yes-or-no tests below as 0 or 1 per state. A state that threw is counted under
// `threw` and not as over the deadline, so that the result names it once.
summary summarize(const transcript::match& m, const std::vector<state_timing>& timings,
                  double warn_ms) {
  summary r;
  r.states = int(timings.size());
  std::vector<double> times;
  for (const state_timing& t : timings) {
    times.push_back(t.ms);
    // Strictly above: a state that took exactly warn_ms is not counted.
    r.over_warn += t.ms > warn_ms;
    if (t.threw) r.threw.push_back(t.index);
    // Goes by what would have been sent, not by t.ms, which is a median and may come from another
    // run than the step.
    r.over_deadline += t.sent == sent_step::none && !t.threw;
    // A step that was not the player's choice, after a throw with no offer in time, is not judged.
    r.out_of_range += sends_a_choice(t) && !step_in_range(t.step);
    r.offers += t.offers;
    r.offering += t.offers > 0;
    r.sent_offers += t.sent == sent_step::offered;
  }
  r.time = transcript::figures_of(times);
  r.slowest = timings;
  // Stable, so states with equal times stay in the order they were played.
  std::stable_sort(r.slowest.begin(), r.slowest.end(),
                   [](const state_timing& a, const state_timing& b) { return a.ms > b.ms; });
  // The min keeps resize from padding a short replay with empty timings.
  r.slowest.resize(std::min(r.slowest.size(), SLOWEST_SHOWN));
  compare(m, timings, r);
  return r;
}

// Tells just the counts that are not zero, such as "2 states threw, 1 step out of range". They are
// the same three that passed() tests, so a failed replay always gets a reason; a new test in
// passed() needs its own add() here.
std::string result_text(const summary& r) {
  if (r.passed()) return "no state would time out and every step is in range";
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (!r.threw.empty()) add(counted(r.threw.size(), "state") + " threw");
  if (r.over_deadline) add(counted(std::size_t(r.over_deadline), "state") + " would time out");
  if (r.out_of_range) add(counted(std::size_t(r.out_of_range), "step") + " out of range");
  return text;
}

void print_summary(const std::string& program, const settings& s, const transcript::match& m,
                   const summary& r) {
  std::printf("%s: %d %s from %s (%s), %d %s\n", program.c_str(), r.states,
              r.states == 1 ? "state" : "states", s.transcript.c_str(), about(m).c_str(),
              s.repeat, s.repeat == 1 ? "run each" : "runs each (each state's median time)");
  if (std::optional<std::string> command = transcript::server_command(m.header))
    row("play it again", *command);
  // One buffer serves several rows; row() prints it before the next snprintf writes over it.
  char text[160];
  std::snprintf(text, sizeof text, "min %.3f  median %.3f  p99 %.3f  max %.3f ms", r.time.min,
                r.time.median, r.time.p99, r.time.max);
  row("decision time", text);
  row("slowest states", slowest_text(r));
  std::snprintf(text, sizeof text, "over %g ms", s.warn_ms);
  row(text, std::to_string(r.over_warn));
  std::snprintf(text, sizeof text, "over %d ms", STEP_DEADLINE_MS);
  row(text, std::to_string(r.over_deadline) + " (each would time out in the agent)");
  // The ranges are printed with both ends included, hence the - 1.
  std::snprintf(text, sizeof text, "%d (step[0] outside 0..%d or step[1] outside 0..%d)",
                r.out_of_range, FIRST_CHOICES - 1, SECOND_CHOICES - 1);
  row("out of range", text);
  row("threw", threw_text(r));
  row("offers", offers_text(r));
  row("differing steps", differing_text(r));
  std::printf("result: %s\n", result_text(r).c_str());
  // Puts the summary out before the caller goes on to write its files.
  std::fflush(stdout);
}

// "threw" is there only if the player threw. Its text can hold any bytes, while a JSON string must
// be UTF-8, hence as_utf8.
transcript::line state_json(const state_timing& t) {
  transcript::line l = {{"index", t.index}, {"sent", sent_name(t.sent)}, {"offers", t.offers}};
  transcript::put_notes(l, t.notes);
  if (t.threw) l["threw"] = transcript::as_utf8(*t.threw);
  return l;
}

// "slowest" runs from the slowest down, "per_state" in the order of the timings. "first_differing"
// may be shorter than "differing" says, as its list is capped.
transcript::line summary_json(const settings& s, const summary& r,
                              const std::vector<state_timing>& timings) {
  using transcript::three_decimals;
  transcript::line slowest = transcript::line::array();
  for (const state_timing& t : r.slowest)
    slowest.push_back({{"index", t.index}, {"ms", three_decimals(t.ms)}});
  transcript::line per_state = transcript::line::array();
  for (const state_timing& t : timings) per_state.push_back(state_json(t));
  return {{"transcript", s.transcript},
          {"repeat", s.repeat},
          {"warn_ms", s.warn_ms},
          {"states", r.states},
          {"decision_ms", transcript::figures_json(r.time)},
          {"slowest", slowest},
          {"over_warn_ms", r.over_warn},
          {"over_deadline", r.over_deadline},
          {"out_of_range", r.out_of_range},
          {"compared", r.compared},
          {"late_in_transcript", r.late_in_transcript},
          {"differing", r.differing},
          {"first_differing", r.first_differing},
          {"threw", r.threw},
          {"offers", r.offers},
          {"sent_offers", r.sent_offers},
          {"per_state", per_state}};
}

}  // namespace replay
