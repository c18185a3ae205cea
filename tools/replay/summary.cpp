#include "tools/replay/summary.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "agent/decision.h"
#include "agent/turn_loop.h"
#include "tools/transcript/server_command.h"

namespace replay {
namespace {

constexpr std::size_t SLOWEST_SHOWN = 5;
constexpr std::size_t DIFFERING_SHOWN = 5;

// Compares each state's step with the one the transcript holds for it; a
// step the agent sent for a late player is no choice of the player's.
void compare(const transcript::match& m, const std::vector<state_timing>& timings,
             summary& r) {
  std::map<int, const transcript::step_record*> recorded;
  for (const transcript::step_record& step : m.steps) recorded[step.index] = &step;
  for (const state_timing& t : timings) {
    auto at = recorded.find(t.index);
    if (at == recorded.end()) continue;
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

std::string slowest_text(const summary& r) {
  std::string text;
  char item[64];
  for (const state_timing& t : r.slowest) {
    std::snprintf(item, sizeof item, "%s%d (%.3f ms)", text.empty() ? "" : ", ", t.index, t.ms);
    text += item;
  }
  return text.empty() ? "none" : text;
}

std::string differing_text(const summary& r) {
  std::string text = std::to_string(r.differing) + " of " + std::to_string(r.compared) +
                     " compared with the transcript";
  if (r.late_in_transcript)
    text += " (" + std::to_string(r.late_in_transcript) + " late in it, not compared)";
  if (r.differing == 0) return text;
  text += ", first at state";
  text += r.first_differing.size() > 1 ? "s " : " ";
  for (std::size_t i = 0; i < r.first_differing.size(); ++i)
    text += (i ? ", " : "") + std::to_string(r.first_differing[i]);
  return text + "\n                   (a player that reads the clock or keeps state from"
                " step to step differs by nature)";
}

std::string result_text(const summary& r) {
  if (r.passed()) return "no state would time out and every step is in range";
  std::string text;
  if (r.over_deadline)
    text = std::to_string(r.over_deadline) + (r.over_deadline == 1 ? " state" : " states") +
           " would time out";
  if (r.out_of_range)
    text += (text.empty() ? "" : ", ") + std::to_string(r.out_of_range) +
            (r.out_of_range == 1 ? " step" : " steps") + " out of range";
  return text;
}

}  // namespace

summary summarize(const transcript::match& m, const std::vector<state_timing>& timings,
                  double warn_ms) {
  summary r;
  r.states = int(timings.size());
  std::vector<double> times;
  for (const state_timing& t : timings) {
    times.push_back(t.ms);
    r.over_warn += t.ms > warn_ms;
    r.over_deadline += t.ms > STEP_DEADLINE_MS;
    r.out_of_range += !step_in_range(t.step);
  }
  r.time = transcript::figures_of(times);
  r.slowest = timings;
  std::stable_sort(r.slowest.begin(), r.slowest.end(),
                   [](const state_timing& a, const state_timing& b) { return a.ms > b.ms; });
  r.slowest.resize(std::min(r.slowest.size(), SLOWEST_SHOWN));
  compare(m, timings, r);
  return r;
}

void print_summary(const std::string& program, const settings& s, const transcript::match& m,
                   const summary& r) {
  std::printf("%s: %d %s from %s (%s), %d %s\n", program.c_str(), r.states,
              r.states == 1 ? "state" : "states", s.transcript.c_str(), about(m).c_str(),
              s.repeat, s.repeat == 1 ? "run each" : "runs each (each state's median time)");
  if (std::optional<std::string> command = transcript::server_command(m.header))
    row("play it again", *command);
  char text[160];
  std::snprintf(text, sizeof text, "min %.3f  median %.3f  p99 %.3f  max %.3f ms", r.time.min,
                r.time.median, r.time.p99, r.time.max);
  row("decision time", text);
  row("slowest states", slowest_text(r));
  std::snprintf(text, sizeof text, "over %g ms", s.warn_ms);
  row(text, std::to_string(r.over_warn));
  std::snprintf(text, sizeof text, "over %d ms", STEP_DEADLINE_MS);
  row(text, std::to_string(r.over_deadline) + " (each would time out in the agent)");
  std::snprintf(text, sizeof text, "%d (step[0] outside 0..%d or step[1] outside 0..%d)",
                r.out_of_range, FIRST_CHOICES - 1, SECOND_CHOICES - 1);
  row("out of range", text);
  row("differing steps", differing_text(r));
  std::printf("result: %s\n", result_text(r).c_str());
  std::fflush(stdout);
}

transcript::line summary_json(const settings& s, const summary& r) {
  using transcript::three_decimals;
  transcript::line slowest = transcript::line::array();
  for (const state_timing& t : r.slowest)
    slowest.push_back({{"index", t.index}, {"ms", three_decimals(t.ms)}});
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
          {"first_differing", r.first_differing}};
}

}  // namespace replay
