#include "tools/match-report/page_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "tools/transcript/figures.h"
#include "tools/transcript/lines.h"

#include "tools/match-report/step_kind.h"

namespace match_page {
namespace {

using nlohmann::json;

json optional_value(const std::optional<double>& v) { return v ? json(*v) : json(); }

// The figures the summaries give, with how many samples they stand for;
// null without samples.
json figures(const std::vector<double>& samples) {
  if (samples.empty()) return nullptr;
  transcript::figures f = transcript::figures_of(samples);
  return {{"min", f.min}, {"median", f.median}, {"p99", f.p99}, {"max", f.max},
          {"count", samples.size()}};
}

// The state lines as written, by index: what the reader's records leave out
// (status, bytes) is taken from them.
std::map<int, const json*> state_lines(const transcript::match& m) {
  std::map<int, const json*> lines;
  for (const json& line : m.lines)
    if (line.value("from", "") == transcript::FROM_SERVER && line.value("type", "") == "state" &&
        line.contains("index") && line["index"].is_number_integer())
      lines.emplace(line["index"].get<int>(), &line);
  return lines;
}

json states(const transcript::match& m) {
  std::map<int, const json*> lines = state_lines(m);
  auto written = [&](int index, const char* name) {
    auto found = lines.find(index);
    return found == lines.end() ? json() : found->second->value(name, json());
  };
  json rows = json::array();
  for (const transcript::state_record& s : m.states)
    rows.push_back({s.index, s.ms, written(s.index, "status"), s.extra, s.primary_record,
                    s.secondary_records, s.pairs, s.triples, written(s.index, "bytes")});
  return rows;
}

// The step's latency over the deadline: the server's own measure when the
// transcript has it, else the time between the state's line and the step's.
// A difference of times written to the microsecond, without the noise of
// the subtraction (which would make the page longer, not better).
double microseconds(double ms) { return std::round(ms * 1000) / 1000; }

std::optional<double> over_deadline(const transcript::step_record& step,
                                    const transcript::state_record* state, bool server_measured) {
  if (server_measured) {
    if (!step.latency_ms) return std::nullopt;
    return microseconds(*step.latency_ms - STEP_DEADLINE_MS);
  }
  if (!state) return std::nullopt;
  return microseconds(step.ms - state->ms - STEP_DEADLINE_MS);
}

struct series {
  std::vector<std::optional<double>> over, decision;
};

series step_times(const transcript::match& m, const report_extras& extras,
                  bool server_measured) {
  std::map<int, const transcript::state_record*> state_at;
  for (const transcript::state_record& s : m.states) state_at[s.index] = &s;
  series out;
  for (const transcript::step_record& step : m.steps) {
    auto found = state_at.find(step.index);
    out.over.push_back(over_deadline(step, found == state_at.end() ? nullptr : found->second,
                                     server_measured));
    if (extras.decision_ms.empty()) {
      out.decision.push_back(step.decision_ms);
    } else {
      auto measured = extras.decision_ms.find(step.index);
      out.decision.push_back(measured == extras.decision_ms.end()
                                 ? std::nullopt : std::optional<double>(measured->second));
    }
  }
  return out;
}

std::vector<double> known(const std::vector<std::optional<double>>& values) {
  std::vector<double> out;
  for (const auto& v : values)
    if (v) out.push_back(*v);
  return out;
}

// What a recording tells of the player's way to a step (what went out, its
// offers, its notes, what it threw); null when it tells nothing.
json player_part(const transcript::step_record& s) {
  json out = json::object();
  if (s.sent) out["sent"] = *s.sent;
  if (s.offers) out["offers"] = *s.offers;
  if (!s.notes.is_null()) out["notes"] = s.notes;
  if (s.notes_dropped) out["notes_dropped"] = s.notes_dropped;
  if (s.threw) out["threw"] = *s.threw;
  return out.empty() ? json() : out;
}

json steps(const transcript::match& m, const series& times) {
  json rows = json::array();
  for (std::size_t i = 0; i < m.steps.size(); ++i) {
    const transcript::step_record& s = m.steps[i];
    rows.push_back({s.index, s.ms, s.step, optional_value(times.over[i]),
                    optional_value(times.decision[i]), kind_name(kind_of(s)), player_part(s)});
  }
  return rows;
}

// Every name a step noted, once, in order: the page's menu of series.
json note_names(const transcript::match& m) {
  std::set<std::string> names;
  for (const transcript::step_record& s : m.steps)
    if (s.notes.is_object())
      for (const auto& [name, value] : s.notes.items()) names.insert(name);
  return names;
}

bool grids_arrived(const transcript::match& m) {
  for (const json& line : m.lines)
    if (line.value("type", "") == "grids" && line.value("status", 0) != 0) return true;
  return false;
}

// What the timeline and histogram say about the times they lack.
json time_notes(const transcript::match& m, const report_extras& extras, bool server_measured,
                bool have_decisions) {
  std::string over = "latency over " + std::to_string(STEP_DEADLINE_MS) + " ms, ";
  json notes;
  notes["latency"] = over + (server_measured
      ? "as the server measured it (last byte of the state to the step)"
      : "from the transcript's own times (the state's line to the step's)");
  if (have_decisions)
    notes["decision"] = extras.decision_source.empty()
                            ? "the decision's own time, as recorded (choose_step's start to its return)"
                            : "the decision's own time, " + extras.decision_source;
  else
    notes["no_decision"] = "No decision times: a " + m.source +
                           " transcript does not record them (a recording or a replay does).";
  return notes;
}

}  // namespace

json page_data(const transcript::match& m, const report_extras& extras) {
  bool server_measured = std::any_of(m.steps.begin(), m.steps.end(),
                                     [](const auto& s) { return s.latency_ms.has_value(); });
  series times = step_times(m, extras, server_measured);
  std::vector<double> decisions = known(times.decision);
  json data = {
      {"source", m.source},
      {"header", m.header},
      {"facts", match_facts(m, extras)},
      {"deadline_ms", STEP_DEADLINE_MS},
      {"warn_ms", extras.warn_ms},
      {"default_step", TIMEOUT_STEP},
      {"choices", {FIRST_CHOICES, SECOND_CHOICES}},
      {"late_known", std::any_of(m.steps.begin(), m.steps.end(),
                                 [](const auto& s) { return s.late.has_value(); })},
      {"notes", time_notes(m, extras, server_measured, !decisions.empty())},
      {"figures", {{"over", figures(known(times.over))}, {"decision", figures(decisions)}}},
      {"grids_arrived", grids_arrived(m)},
      {"grid_a", m.grid_a},
      {"grid_b", m.grid_b},
      {"states", states(m)},
      {"steps", steps(m, times)},
      {"note_names", note_names(m)},
  };
  return data;
}

}  // namespace match_page
