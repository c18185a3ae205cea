#include "lib/match_report/page_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "lib/transcript/figures.h"
#include "lib/transcript/lines.h"

#include "lib/match_report/step_kind.h"

namespace match_report {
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

// The step's latency over the deadline: the server's own measure when the
// transcript has it, else the time between the state's line and the step's.
// A difference of times written to the microsecond, without the noise of
// the subtraction (which would make the page longer, not better).
double ms_to_the_microsecond(double ms) { return std::round(ms * 1000) / 1000; }

std::optional<double> over_deadline(const transcript::step_record& step, const double* state_ms,
                                    bool server_measured) {
  if (server_measured) {
    if (!step.latency_ms) return std::nullopt;
    return ms_to_the_microsecond(*step.latency_ms - STEP_DEADLINE_MS);
  }
  if (!state_ms) return std::nullopt;
  return ms_to_the_microsecond(step.ms - *state_ms - STEP_DEADLINE_MS);
}

struct series {
  std::vector<std::optional<double>> over, decision;
};

series step_times(const page_digest& m, const report_extras& extras, bool server_measured) {
  series out;
  for (const transcript::step_record& step : m.steps) {
    auto found = m.state_ms.find(step.index);
    out.over.push_back(over_deadline(step, found == m.state_ms.end() ? nullptr : &found->second,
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

// What the page shows of the player's way to the step (what went out, its
// offers, its notes, what it threw), in the account's own names: the
// writing program's account when it has one (a replay's), else the
// recording's; null when it tells nothing.
json player_of(const report_extras& extras, const transcript::step_record& s) {
  json out;
  if (extras.player.empty()) {
    out = transcript::account_json(transcript::player_part(s));
  } else if (auto seen = extras.player.find(s.index); seen != extras.player.end()) {
    out = transcript::account_json(transcript::player_part(seen->second));
  }
  return out.empty() ? json() : out;
}

// Every name a step noted a number under, once, in order: the page's menu
// of series (a text is shown with its step, not drawn).
json note_names(const page_digest& m, const report_extras& extras) {
  std::set<std::string> names;
  for (const transcript::step_record& s : m.steps) {
    json player = player_of(extras, s);
    if (player.is_object() && player.contains("notes"))
      for (const auto& [name, value] : player["notes"].items())
        if (!value.is_string()) names.insert(name);
  }
  return names;
}

// What a replay made of the step's state: its own step, whether it would
// time out, and whether its step is out of range; null
// where nothing was replayed.
json replayed_step(const report_extras& extras, int index) {
  auto step = extras.replay_steps.find(index);
  if (step == extras.replay_steps.end()) return nullptr;
  return {{"step", step->second},
          {"over", extras.replay_late.count(index) > 0},
          {"out", !step_in_range(step->second)}};
}

// A step's timeline as its row carries it, in the order of "time_columns"
// (STEP_TIME_KEYS) and in whole microseconds: each time counted from the
// step's own line, and cpu_ms, a length, as it is. Short integers keep a
// long match's rows as short as a short match's.
json timeline_of(const transcript::step_record& s) {
  auto in_microseconds = [](double ms) { return std::int64_t(std::llround(ms * 1000)); };
  const std::int64_t sent = in_microseconds(s.ms);
  json out = json::array();
  for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS) {
    const std::optional<double>& v = s.times.*key.time;
    if (!v) {
      out.push_back(nullptr);
    } else if (key.time == &transcript::step_times::cpu_ms) {
      out.push_back(in_microseconds(*v));
    } else {
      out.push_back(in_microseconds(*v) - sent);
    }
  }
  return out;
}

bool has_timeline(const transcript::step_record& s) {
  return std::any_of(std::begin(transcript::STEP_TIME_KEYS), std::end(transcript::STEP_TIME_KEYS),
                     [&](const transcript::step_time_key& key) { return (s.times.*key.time).has_value(); });
}

// What a step's row is made from.
struct step_row {
  const transcript::step_record& s;
  const report_extras& extras;
  std::optional<double> over, decision;
};

// A step's row, column by column: the data names each column
// ("step_columns"), and the page's script finds every field by its name.
struct step_column {
  const char* name;
  json (*value)(const step_row&);
};
constexpr step_column STEP_COLUMNS[] = {
    {"index", [](const step_row& r) { return json(r.s.index); }},
    {"ms", [](const step_row& r) { return json(r.s.ms); }},
    {"step", [](const step_row& r) { return json(r.s.step); }},
    {"over", [](const step_row& r) { return optional_value(r.over); }},
    {"decision", [](const step_row& r) { return optional_value(r.decision); }},
    {"kind", [](const step_row& r) { return json(kind_name(kind_of(r.s))); }},
    {"replay", [](const step_row& r) { return replayed_step(r.extras, r.s.index); }},
    {"player", [](const step_row& r) { return player_of(r.extras, r.s); }},
    {"times", [](const step_row& r) { return has_timeline(r.s) ? timeline_of(r.s) : json(); }},
    {"cause", [](const step_row& r) { return r.s.cause ? json(*r.s.cause) : json(); }},
};

json column_names() {
  json names = json::array();
  for (const step_column& c : STEP_COLUMNS) names.push_back(c.name);
  return names;
}

json time_column_names() {
  json names = json::array();
  for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS) names.push_back(key.name);
  return names;
}

// The steps as the page's rows, one at a time; a row leaves out the nulls
// it would end with (a sparring server's step has no timeline and no cause).
void write_steps(const page_digest& m, const report_extras& extras, const series& times,
                 const std::function<void(std::string_view)>& out) {
  for (std::size_t i = 0; i < m.steps.size(); ++i) {
    const step_row from{m.steps[i], extras, times.over[i], times.decision[i]};
    json row = json::array();
    for (const step_column& c : STEP_COLUMNS) row.push_back(c.value(from));
    while (!row.empty() && row.back().is_null()) row.erase(row.size() - 1);
    if (i) out(",");
    out(transcript::line_text(row));
  }
}

// What the timeline and histogram say about the times they lack.
json time_notes(const page_digest& m, const report_extras& extras, bool server_measured,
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

void write_data(const page_digest& m, const report_extras& extras,
                const std::function<void(std::string_view)>& out) {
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
      {"decision_deadline_ms", extras.decision_deadline_ms},
      {"default_step", TIMEOUT_STEP},
      {"choices", {FIRST_CHOICES, SECOND_CHOICES}},
      {"late_known", std::any_of(m.steps.begin(), m.steps.end(),
                                 [](const auto& s) { return s.late.has_value(); })},
      {"notes", time_notes(m, extras, server_measured, !decisions.empty())},
      {"figures", {{"over", figures(known(times.over))}, {"decision", figures(decisions)}}},
      {"grids_arrived", m.grids_arrived},
      {"grid_a", m.grid_a},
      {"grid_b", m.grid_b},
      {"replayed", extras.replayed()},
      {"note_names", note_names(m, extras)},
      {"step_columns", column_names()},
      {"time_columns", time_column_names()},
      {"state_columns", state_column_names()},
  };
  std::string head = transcript::line_text(data);
  head.pop_back();  // the closing brace: the rows follow
  out(head);
  out(",\"states\":[");
  out(m.state_rows);
  out("],\"steps\":[");
  write_steps(m, extras, times, out);
  out("]}");
}

json page_data(const transcript::match& m, const report_extras& extras) {
  std::string text;
  write_data(digest_of(m), extras, [&](std::string_view piece) { text += piece; });
  return json::parse(text);
}

}  // namespace match_report
