#include "player_programs/replay/summary.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "agent/step_rules.h"
#include "lib/options/numbers.h"
#include "lib/sparring_options/options.h"
#include "lib/text/safe_text.h"
#include "lib/transcript/state_digest.h"

namespace replay {
namespace {

// A player that threw and had offered nothing in time chose no step.
bool sends_a_choice(const state_timing& t) {
  return !t.account.threw || t.account.sent == transcript::SENT_OFFER;
}

bool out_of_range(const state_timing& t) { return sends_a_choice(t) && !step_in_range(t.step); }

double spread(const state_timing& t) {
  auto [least, most] = std::minmax_element(t.runs.begin(), t.runs.end());
  return t.runs.empty() ? 0 : *most - *least;
}

constexpr std::size_t SLOWEST_SHOWN = 5;
constexpr std::size_t DIFFERING_SHOWN = 5;
constexpr std::size_t LISTED_SHOWN = 20;  // states named under a count, then "and N more"
constexpr std::size_t LISTED_WIDTH = 100;  // a listing's lines are no wider
constexpr std::size_t EACH_SHOWN = 100;  // states told one by one under --states
constexpr int LABEL_WIDTH = 16;
// Where a row's figures begin: after "  ", the label and a space.
constexpr std::size_t FIGURES_COLUMN = 2 + LABEL_WIDTH + 1;

// Compares a state's step with the one the transcript holds for it; a step
// the agent sent for a late player is no choice of the player's.
void compare(const summing::chosen& c, const transcript::step_record& recorded, summary& r) {
  if (recorded.late.value_or(false)) {
    ++r.late_in_transcript;
    return;
  }
  ++r.compared;
  if (recorded.step == c.step) return;
  ++r.differing;
  if (r.first_differing.size() < DIFFERING_SHOWN) r.first_differing.push_back(c.index);
}

// The slowest states, slowest first, and of two as slow the one played first.
void keep_if_slowest(const state_timing& t, std::vector<state_timing>& slowest) {
  auto at = std::find_if(slowest.begin(), slowest.end(),
                         [&](const state_timing& s) { return s.ms < t.ms; });
  if (std::size_t(at - slowest.begin()) >= SLOWEST_SHOWN) return;
  slowest.insert(at, t);
  if (slowest.size() > SLOWEST_SHOWN) slowest.pop_back();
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
  std::printf("  %-*s %s\n", LABEL_WIDTH, label.c_str(), text.c_str());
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

// "3, 7, 12"
std::string states_text(const std::vector<int>& indexes) {
  std::string text;
  for (std::size_t i = 0; i < indexes.size(); ++i)
    text += (i ? ", " : "") + std::to_string(indexes[i]);
  return text;
}

// Under a count, the first LISTED_SHOWN of its states by index, with the
// spread of their runs when there are more than one, on lines of their own
// in the figures' column: "states 9, 19, 29", "state 0 (spread 0.412 ms)".
void list_states(const std::vector<int>& indexes, const summary& r) {
  if (indexes.empty()) return;
  const std::string indent(FIGURES_COLUMN, ' ');
  std::string line = indent + (indexes.size() == 1 ? "state" : "states");
  char item[64];
  for (std::size_t i = 0; i < indexes.size() && i < LISTED_SHOWN; ++i) {
    auto spread = r.spread_ms.find(indexes[i]);
    int length = spread == r.spread_ms.end()
        ? std::snprintf(item, sizeof item, "%s %d", i ? "," : "", indexes[i])
        : std::snprintf(item, sizeof item, "%s %d (spread %.3f ms)", i ? "," : "", indexes[i],
                        spread->second);
    if (line.size() + std::size_t(length) > LISTED_WIDTH) {
      std::printf("%s,\n", line.c_str());
      line = indent + "       " + (item + 2);  // under the first index, without ", "
    } else {
      line += item;
    }
  }
  if (indexes.size() > LISTED_SHOWN)
    line += " and " + std::to_string(indexes.size() - LISTED_SHOWN) + " more";
  std::printf("%s\n", line.c_str());
}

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

std::string threw_text(const summary& r) {
  std::string text = std::to_string(r.threw.size());
  if (r.threw.empty()) return text;
  return text + (r.threw.size() == 1 ? " (state " : " (states ") + states_text(r.threw) + ")";
}

// "1 state", "3 states"
std::string counted(std::size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// What a state over the deadline means: a timeout in the agent, whose
// deadline it is, or under another budget, one for a server that gives that.
std::string timing_out_text(const settings& s) {
  if (s.deadline_ms == STEP_DEADLINE_MS) return " (each would time out in the agent)";
  char text[80];
  std::snprintf(text, sizeof text, " (each would time out with %g ms to decide)", s.deadline_ms);
  return text;
}

std::string offers_text(const summary& r) {
  return std::to_string(r.offers) + " made on " + counted(std::size_t(r.offering), "state") +
         ", " + counted(std::size_t(r.sent_offers), "step") + " sent as an offer (returned late)";
}

// A player's text as a JSON string: quoted, its control characters
// escaped, so that it can neither move the terminal's cursor nor split the
// line, and what is not UTF-8 as U+FFFD.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A state's notes: "name"=number or "name"="text"; a number as the
// shortest text that reads back as it.
std::string notes_text(const transcript::step_account& a) {
  std::string text;
  if (a.notes.is_object())
    for (const auto& [name, value] : a.notes.items())
      text += "  " + json_text(name) + "=" +
              (value.is_number_float() ? command_line::shortest_text(value.get<double>())
                                       : json_text(value));
  if (a.notes_dropped) text += "  (" + std::to_string(*a.notes_dropped) + " notes not kept)";
  if (a.note_bytes_cut)
    text += "  (" + std::to_string(*a.note_bytes_cut) + " bytes of text cut)";
  return text;
}

// Under "each state", for a replay of the states asked for: each state's
// step, what would go out, its time and headroom, offers, what it threw
// and its notes, one line a state, the first EACH_SHOWN of them.
void print_each_state(const std::vector<state_timing>& timings, int played) {
  char text[160];
  for (std::size_t i = 0; i < timings.size() && i < EACH_SHOWN; ++i) {
    const state_timing& t = timings[i];
    const transcript::step_account& a = t.account;
    std::snprintf(text, sizeof text, "%d: (%d, %d) %s, %.3f ms, headroom %.3f ms, %d offers",
                  t.index, t.step[0], t.step[1], a.sent.value_or("").c_str(), t.ms,
                  t.headroom_ms, a.offers.value_or(0));
    std::string line = text;
    if (a.threw) line += ", threw " + json_text(*a.threw);
    row(i == 0 ? "each state" : "", line + notes_text(a));
  }
  if (std::size_t(played) > EACH_SHOWN)
    row("", "and " + std::to_string(std::size_t(played) - EACH_SHOWN) + " more (see --json)");
}

}  // namespace

void summing::played(const state_timing& t) {
  summary& r = r_;
  ++r.states;
  times_.push_back(t.ms);
  headrooms_.push_back(t.headroom_ms);
  if (t.ms > warn_ms_) r.over_warn.push_back(t.index);
  if (t.account.threw) r.threw.push_back(t.index);
  if (over_deadline(t)) r.over_deadline.push_back(t.index);
  if (out_of_range(t)) r.out_of_range.push_back(t.index);
  bool listed = (t.ms > warn_ms_ && r.over_warn.size() <= LISTED_SHOWN) ||
                (over_deadline(t) && r.over_deadline.size() <= LISTED_SHOWN);
  if (listed && t.runs.size() > 1) r.spread_ms[t.index] = spread(t);
  int offers = t.account.offers.value_or(0);
  r.offers += offers;
  r.offering += offers > 0;
  r.sent_offers += t.account.sent == transcript::SENT_OFFER;
  keep_if_slowest(t, r.slowest);
  if (first_.size() < EACH_SHOWN) first_.push_back(t);
  awaiting_step_.reset();
  if (sends_a_choice(t)) awaiting_step_ = chosen{t.index, t.step};
}

void summing::read(const transcript::entry& e) {
  if (e.kind != transcript::line_kind::step) return;
  if (awaiting_step_ && awaiting_step_->index == e.step.index) compare(*awaiting_step_, e.step, r_);
  awaiting_step_.reset();
}

summary summing::done(int states_read) {
  r_.states_read = states_read;
  r_.time = transcript::figures_of(std::move(times_));
  r_.headroom = transcript::figures_of(std::move(headrooms_));
  times_ = {};
  headrooms_ = {};
  return r_;
}

std::string result_text(const summary& r) {
  if (r.passed()) return "no state would time out and every step is in range";
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (!r.threw.empty()) add(counted(r.threw.size(), "state") + " threw");
  if (!r.over_deadline.empty()) add(counted(r.over_deadline.size(), "state") + " would time out");
  if (!r.out_of_range.empty()) add(counted(r.out_of_range.size(), "step") + " out of range");
  return text;
}

void print_summary(const std::string& program, const settings& s, const transcript::match& m,
                   const summary& r, const std::vector<state_timing>& first_states) {
  std::string chosen;  // "(10..19 of 30)" when only some were asked for
  if (s.states)
    chosen = " (" + range_text(*s.states) + " of " + std::to_string(r.states_read) + ")";
  std::printf("%s: %d %s%s from %s (%s), %d %s\n", program.c_str(), r.states,
              r.states == 1 ? "state" : "states", chosen.c_str(),
              text::printable(s.transcript).c_str(), text::printable(about(m)).c_str(),
              s.repeat,
              s.repeat == 1 ? "run each" : "runs each (each state's median time)");
  sparring::play_again again = sparring::play_again_of(m.header);
  if (again.command) row("play it again", *again.command);
  if (!again.why_not.empty()) row("no command", text::printable(again.why_not));
  char text[160];
  std::snprintf(text, sizeof text, "min %.3f  median %.3f  p99 %.3f  max %.3f ms", r.time.min,
                r.time.median, r.time.p99, r.time.max);
  row("decision time", text);
  std::snprintf(text, sizeof text, "min %.3f  p1 %.3f  median %.3f ms (the deadline minus the return)",
                r.headroom.min, r.headroom.p1, r.headroom.median);
  row("headroom", text);
  row("slowest states", slowest_text(r));
  std::snprintf(text, sizeof text, "over %g ms", s.warn_ms);
  row(text, std::to_string(r.over_warn.size()));
  list_states(r.over_warn, r);
  std::snprintf(text, sizeof text, "over %g ms", s.deadline_ms);
  row(text, std::to_string(r.over_deadline.size()) + timing_out_text(s));
  list_states(r.over_deadline, r);
  std::snprintf(text, sizeof text, "%zu (step[0] outside 0..%d or step[1] outside 0..%d)",
                r.out_of_range.size(), FIRST_CHOICES - 1, SECOND_CHOICES - 1);
  row("out of range", text);
  list_states(r.out_of_range, r);
  row("threw", threw_text(r));
  row("offers", offers_text(r));
  row("differing steps", differing_text(r));
  if (s.states) print_each_state(first_states, r.states);
  std::printf("result: %s\n", result_text(r).c_str());
  std::fflush(stdout);
}

bool over_deadline(const state_timing& t) {
  return t.account.sent == transcript::SENT_DEFAULT && !t.account.threw;
}

transcript::line state_json(const state_timing& t) {
  transcript::line l = {{"index", t.index}};
  transcript::put_account(l, transcript::player_part(t.account));
  return l;
}

namespace {

// A state as every run had it, judged as the summary judges it, beside the
// step the transcript holds for it (null when none), and that step's late
// and cause where the transcript has them.
transcript::line judged_json(const state_timing& t, double warn_ms,
                             const transcript::step_record* recorded) {
  using transcript::three_decimals;
  transcript::line runs = transcript::line::array();
  for (double ms : t.runs) runs.push_back(three_decimals(ms));
  transcript::line l = {{"index", t.index},
                        {"decision_ms", three_decimals(t.ms)},
                        {"headroom_ms", three_decimals(t.headroom_ms)},
                        {"runs", runs},
                        {"step", nullptr},
                        {"recorded_step", nullptr},
                        {"over_warn", t.ms > warn_ms},
                        {"over_deadline", over_deadline(t)},
                        {"out_of_range", out_of_range(t)}};
  if (sends_a_choice(t)) l["step"] = {t.step[0], t.step[1]};
  const step_pair sent = sent_step(t);
  l["sent_step"] = {sent[0], sent[1]};
  if (!t.run_steps.empty()) {
    transcript::line steps = transcript::line::array();
    for (const step_pair& step : t.run_steps) steps.push_back({step[0], step[1]});
    l["run_steps"] = steps;
  }
  if (t.digest) l["digest"] = transcript::digest_text(*t.digest);
  if (!recorded) return l;
  l["recorded_step"] = {recorded->step[0], recorded->step[1]};
  if (recorded->late) l["late"] = *recorded->late;
  if (recorded->cause) l["cause"] = *recorded->cause;
  return l;
}

}  // namespace

namespace {

// An object's text without its braces, to go inside another's.
std::string members_text(const transcript::line& l) {
  std::string text = transcript::line_text(l);
  return text.substr(1, text.size() - 2);
}

// Every state played, each put aside as timing_text wrote it, to `row`
// with the step the transcript holds for it (or none): both come in the
// order of their indexes.
bool each_judged(text::spool& timings, transcript::step_spool& steps,
                 const std::function<void(const state_timing&, const transcript::step_record*)>& row,
                 std::string& error) {
  timings.rewind();
  std::string text;
  std::optional<state_timing> next;
  bool bad = false;
  auto take_next = [&] {
    next.reset();
    if (!bad && timings.next(text)) {
      next = timing_of_text(text);
      bad = !next;
    }
  };
  take_next();
  bool read = steps.each([&](const transcript::step_record& step, std::optional<double>) {
    while (next && next->index < step.index) {
      row(*next, nullptr);
      take_next();
    }
    if (next && next->index == step.index) {
      row(*next, &step);
      take_next();
    }
  });
  for (; next; take_next()) row(*next, nullptr);
  if (!read) error = steps.error();
  else if (bad) error = "a state put aside does not read back";
  else if (!timings.error().empty()) error = timings.error();
  return error.empty();
}

bool each_timing(text::spool& timings, const std::function<void(const state_timing&)>& row,
                 std::string& error) {
  timings.rewind();
  for (std::string text; timings.next(text);) {
    std::optional<state_timing> t = timing_of_text(text);
    if (!t) {
      error = "a state put aside does not read back";
      return false;
    }
    row(*t);
  }
  error = timings.error();
  return error.empty();
}

}  // namespace

bool write_summary_json(const settings& s, const summary& r, text::spool& timings,
                        transcript::step_spool& steps,
                        const std::function<void(std::string_view)>& out, std::string& error) {
  using transcript::three_decimals;
  transcript::line slowest = transcript::line::array();
  for (const state_timing& t : r.slowest)
    slowest.push_back({{"index", t.index}, {"ms", three_decimals(t.ms)}});
  const transcript::line head = {{"transcript", s.transcript},
                                 {"repeat", s.repeat},
                                 {"warn_ms", s.warn_ms},
                                 {"deadline_ms", s.deadline_ms}};
  const transcript::line figures = {
      {"decision_ms", transcript::figures_json(r.time)},
      {"headroom_ms", {{"min", three_decimals(r.headroom.min)},
                       {"p1", three_decimals(r.headroom.p1)},
                       {"median", three_decimals(r.headroom.median)}}},
      {"slowest", slowest},
      {"over_warn_ms", r.over_warn.size()},
      {"over_deadline", r.over_deadline.size()},
      {"out_of_range", r.out_of_range.size()},
      {"compared", r.compared},
      {"late_in_transcript", r.late_in_transcript},
      {"differing", r.differing},
      {"first_differing", r.first_differing},
      {"threw", r.threw},
      {"offers", r.offers},
      {"sent_offers", r.sent_offers}};
  bool first = true;
  auto next_row = [&](const transcript::line& row) {
    if (!first) out(",");
    first = false;
    out(transcript::line_text(row));
  };
  out("{" + members_text(head) + ",\"states\":[");
  bool whole = each_judged(timings, steps, [&](const state_timing& t,
                                               const transcript::step_record* recorded) {
    next_row(judged_json(t, s.warn_ms, recorded));
  }, error);
  out("]," + members_text(figures) + ",\"per_state\":[");
  first = true;
  whole = whole && each_timing(timings, [&](const state_timing& t) { next_row(state_json(t)); },
                               error);
  out("]}\n");
  return whole;
}

}  // namespace replay
