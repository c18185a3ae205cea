#include "lib/match_report/page_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "lib/transcript/figures.h"
#include "lib/transcript/lines.h"

#include "lib/match_report/page_bound.h"
#include "lib/match_report/step_kind.h"

namespace match_report {
namespace {

using nlohmann::json;

json optional_value(const std::optional<double>& v) { return v ? json(*v) : json(); }

// The figures the summaries give, with how many samples they stand for;
// null without samples.
json figures(std::vector<double> samples) {
  if (samples.empty()) return nullptr;
  std::size_t count = samples.size();
  transcript::figures f = transcript::figures_of(std::move(samples));
  return {{"min", f.min}, {"median", f.median}, {"p99", f.p99}, {"max", f.max},
          {"count", count}};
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

// The writing program's states, taken one by one as the steps ask for
// theirs, in the order of their indexes.
class writer_states {
 public:
  explicit writer_states(const report_extras& extras) : next_(extras.states) {}

  // The view of state `index`, if the writer has one; each call asks for an
  // index no lower than the call before.
  const state_view* at(int index) {
    while (next_ && !done_ && (!ahead_ || ahead_->index < index)) {
      ahead_ = next_();
      done_ = !ahead_;
    }
    return ahead_ && ahead_->index == index ? &*ahead_ : nullptr;
  }

 private:
  const std::function<std::optional<state_view>()>& next_;
  std::optional<state_view> ahead_;
  bool done_ = false;
};

// What the page shows of the player's way to the step (what went out, its
// offers, its notes, what it threw), in the account's own names: a replay's
// account when the page is a replay's, else the recording's; null when it
// tells nothing.
json player_of(const report_extras& extras, const state_view* view,
               const transcript::step_record& s) {
  json out;
  if (!extras.replayed()) {
    out = transcript::account_json(transcript::player_part(s));
  } else if (view && view->player) {
    out = transcript::account_json(transcript::player_part(*view->player));
  }
  return out.empty() ? json() : out;
}

// What a replay made of the step's state: its own step, whether it would
// time out, and whether its step is out of range; null where nothing was
// replayed.
json replayed_step(const state_view* view) {
  if (!view || !view->step) return nullptr;
  return {{"step", *view->step}, {"over", view->late}, {"out", !step_in_range(*view->step)}};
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
  const json& player;
  const state_view* view;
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
    {"replay", [](const step_row& r) { return replayed_step(r.view); }},
    {"player", [](const step_row& r) { return r.player; }},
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

// A step's row as its text; a row leaves out the nulls it would end with
// (a sparring server's step has no timeline and no cause).
std::string row_text(const step_row& from) {
  json row = json::array();
  for (const step_column& c : STEP_COLUMNS) row.push_back(c.value(from));
  while (!row.empty() && row.back().is_null()) row.erase(row.size() - 1);
  return transcript::line_text(row);
}

// A step a page past its bound still holds in full (page_bound.h).
bool matters(const transcript::step_record& s, const state_view* view, const json& player) {
  step_kind kind = kind_of(s);
  if (kind == step_kind::late || kind == step_kind::out_of_range || s.cause) return true;
  if (view && view->step && (view->late || !step_in_range(*view->step))) return true;
  if (!player.is_object()) return false;
  if (player.contains("threw")) return true;
  if (player.contains("notes") && player["notes"].is_object())
    for (const auto& [name, value] : player["notes"].items())
      if (value.is_string()) return true;
  return false;
}

// One pass over the steps: what the head tells of them, and each step's row
// to `rows` (when given) that `bound` holds.
step_tally tally_steps(page_digest& m, const report_extras& extras,
                       text::spool* rows, std::string& error,
                       page_bound* bound = nullptr) {
  step_tally t;
  writer_states views(extras);
  bool read = m.steps.each([&](const transcript::step_record& s, std::optional<double> state_ms) {
    const state_view* view = views.at(s.index);
    std::optional<double> over = over_deadline(s, state_ms ? &*state_ms : nullptr,
                                               m.server_measured);
    std::optional<double> decision =
        !extras.states ? s.decision_ms : view ? view->decision_ms : std::nullopt;
    const json player = player_of(extras, view, s);
    ++t.steps;
    ++t.kinds[std::size_t(kind_of(s))];
    t.late_known = t.late_known || s.late.has_value();
    tally_violations(s, t);
    if (std::optional<double> ms = transcript::headroom_ms(s.times)) t.headroom_ms.push_back(*ms);
    if (over) t.over_ms.push_back(*over);
    if (decision) t.decision_ms.push_back(*decision);
    if (player.is_object() && player.contains("notes"))
      for (const auto& [name, value] : player["notes"].items())
        if (!value.is_string()) t.note_names.insert(name);
    if (rows && (!bound || bound->hold(s.index, matters(s, view, player), over, decision,
                                       kind_of(s) == step_kind::late)))
      rows->add(row_text({s, player, view, over, decision}));
  });
  if (!read) error = m.steps.error();
  if (rows && !rows->error().empty()) error = rows->error();
  return t;
}

// What the timeline and histogram say about the times they lack.
json time_notes(const page_digest& m, const report_extras& extras, bool have_decisions) {
  std::string over = "latency over " + std::to_string(STEP_DEADLINE_MS) + " ms, ";
  json notes;
  notes["latency"] = over + (m.server_measured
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

bool write_data(page_digest& m, const report_extras& extras,
                const std::function<void(std::string_view)>& out, std::string& error) {
  text::spool rows;
  page_bound bound(m.steps.steps());
  step_tally steps = tally_steps(m, extras, &rows, error, &bound);
  if (!error.empty()) return false;
  json bounds;
  if (bound.bounded()) {
    bounds = {{"steps", steps.steps},
              {"steps_most", PAGE_STEPS_MOST},
              {"held", bound.held()},
              {"band_columns", {"from", "to", "steps", "late", "over_least", "over_most",
                                "decision_least", "decision_most"}},
              {"bands", bound.bands_json()},
              {"histogram", page_bound::histogram_json(steps.decision_ms.empty() ? steps.over_ms
                                                                                 : steps.decision_ms)}};
  }
  json data = {
      {"source", m.source},
      {"header", m.header},
      {"facts", match_facts(m, steps, extras)},
      {"deadline_ms", STEP_DEADLINE_MS},
      {"warn_ms", extras.warn_ms},
      {"decision_deadline_ms", extras.decision_deadline_ms},
      {"default_step", TIMEOUT_STEP},
      {"choices", {FIRST_CHOICES, SECOND_CHOICES}},
      {"late_known", steps.late_known},
      {"notes", time_notes(m, extras, !steps.decision_ms.empty())},
      {"figures", {{"over", figures(std::move(steps.over_ms))},
                   {"decision", figures(std::move(steps.decision_ms))}}},
      {"grids_arrived", m.grids_arrived},
      {"grid_a", m.grid_a},
      {"grid_b", m.grid_b},
      {"replayed", extras.replayed()},
      {"note_names", steps.note_names},
      {"step_columns", column_names()},
      {"time_columns", time_column_names()},
      {"state_columns", state_column_names()},
      {"bound", bounds},
  };
  std::string head = transcript::line_text(data);
  head.pop_back();  // the closing brace: the rows follow
  out(head);
  out(",\"states\":[");
  bool first = true;
  auto each_row = [&](std::string_view row) {
    if (!first) out(",");
    first = false;
    out(row);
  };
  // A state's row begins with its index: "[12,".
  auto each_held_state = [&](std::string_view row) {
    int index = 0;
    if (bound.bounded() && row.size() > 1)
      std::from_chars(row.data() + 1, row.data() + row.size(), index);
    if (bound.holds_state(index)) each_row(row);
  };
  bool read = m.each_state_row(each_held_state);
  out("],\"steps\":[");
  first = true;
  rows.rewind();
  for (std::string row; read && rows.next(row);) each_row(row);
  out("]}");
  if (!read || !rows.error().empty()) {
    error = !m.error().empty() ? m.error() : rows.error();
    return false;
  }
  return true;
}

json page_data(const transcript::match& m, const report_extras& extras) {
  std::string text, error;
  page_digest d = digest_of(m);
  if (!write_data(d, extras, [&](std::string_view piece) { text += piece; }, error))
    throw std::runtime_error(error);
  return json::parse(text);
}

json match_facts(const transcript::match& m, const report_extras& extras) {
  page_digest d = digest_of(m);
  std::string error;
  step_tally steps = tally_steps(d, extras, nullptr, error);
  if (!error.empty()) throw std::runtime_error(error);
  return match_facts(d, steps, extras);
}

}  // namespace match_report
