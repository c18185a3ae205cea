// The match in words: where it came from, what was exchanged, what went
// wrong, and how it ended.
#include <algorithm>
#include <cstdio>

#include "lib/match_report/page_data.h"
#include "lib/match_report/step_kind.h"
#include "lib/transcript/figures.h"
#include "lib/sparring_options/options.h"

namespace match_report {
namespace {

using nlohmann::json;

// A string goes in without the quotes dump would put around it; other values appear as JSON, so a
// missing seed reads "null".
std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::string origin(const page_digest& m) {
  const json& h = m.header;
  std::string started = h.contains("started") ? ", started " + text(h["started"]) : "";
  if (m.source == "sparring-server")
    return "the sparring server, seed " + text(h.value("seed", json())) + started;
  if (m.source == "recorder")
    return "a recording, player " + text(h.value("player", json("?"))) + started;
  return m.source + started;
}

// Options given as an object become "name value" pairs joined by commas, as in "a 1, b x";
// anything else is shown as it stands. Without options the result is empty and match_facts leaves
// the row out.
std::string options(const json& header) {
  std::string out;
  json given = header.value("options", json::object());
  if (!given.is_object()) return text(given);
  for (const auto& [name, value] : given.items())
    out += (out.empty() ? "" : ", ") + name + " " + text(value);
  return out;
}

std::string timeouts(const step_tally& t) {
  // A plain 0 here would claim that no step was late, which such a transcript cannot show.
  if (!t.late_known) return "not known: this transcript does not mark late steps";
  return std::to_string(t.count(step_kind::late)) + " (steps the loop sent late)";
}

// With late marks, 3 chosen and 2 late give "5 (3 chosen by the player, 2 late)". Without them
// only the default_unknown count is printed, since the two cases cannot be told apart.
std::string default_steps(const step_tally& t) {
  std::size_t late = t.count(step_kind::late), chosen = t.count(step_kind::chosen_default),
              unknown = t.count(step_kind::default_unknown);
  if (!t.late_known)
    return std::to_string(unknown) + " (chosen or late: this transcript cannot tell)";
  return std::to_string(late + chosen) + " (" + std::to_string(chosen) +
         " chosen by the player, " + std::to_string(late) + " late)";
}

// `format` must take exactly one double. A text longer than 31 characters is cut short, not
// written past the buffer.
std::string number_text(const char* format, double value) {
  char out[32];
  std::snprintf(out, sizeof out, format, value);
  return out;
}

std::string ms_text(double ms) { return number_text("%.3f", ms); }

std::string pair_text(step_pair p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
}

}  // namespace

// Called for each step while the steps are read. Only the first LISTED_VIOLATIONS texts are kept,
// so a long match with many violations stays small in memory, but violations_seen counts them all.
// One step can add two entries.
void tally_violations(const transcript::step_record& s, step_tally& t) {
  std::string at = "state " + std::to_string(s.index) + ": ";
  auto add = [&](const std::string& what) {
    if (t.violations.size() < LISTED_VIOLATIONS) t.violations.push_back(at + what);
    ++t.violations_seen;
  };
  if (!step_in_range(s.step)) add("step " + pair_text(s.step) + " is out of range");
  // A step without a measured latency is not judged. One that came 0.25 ms before the deadline
  // reads "answered 0.250 ms early".
  if (s.latency_ms && *s.latency_ms < STEP_DEADLINE_MS)
    add("answered " + ms_text(STEP_DEADLINE_MS - *s.latency_ms) + " ms early");
}

namespace {

// The violations as the page names them: how many, and the first few.
std::string violations(const std::vector<std::string>& listed, std::size_t all) {
  if (all == 0) return "0";
  std::string out = std::to_string(all) + " (";
  for (std::size_t i = 0; i < listed.size() && i < LISTED_VIOLATIONS; ++i)
    out += (i ? "; " : "") + listed[i];
  // Counts from LISTED_VIOLATIONS, so `listed` must hold that many whenever `all` exceeds it; both
  // ways match_facts fills the list keep to this.
  if (all > LISTED_VIOLATIONS) out += "; and " + std::to_string(all - LISTED_VIOLATIONS) + " more";
  return out + ")";
}

// The violations the transcript itself shows: the steps' (out of range,
// answered early), then bytes the agent owed nobody.
std::size_t seen_violations(const page_digest& m, const step_tally& t,
                            std::vector<std::string>& listed) {
  // The steps' violations come first, and the stray bytes get only the room left in the list. The
  // returned count includes those that found no room.
  listed = t.violations;
  for (const std::string& why : m.agent_bytes)
    if (listed.size() < LISTED_VIOLATIONS)
      listed.push_back("the agent sent bytes it did not owe (" + why + ")");
  return t.violations_seen + m.agent_bytes.size();
}

std::string ending(const page_digest& d) {
  std::string out;
  for (const std::string& e : d.endings) out += (out.empty() ? "" : ", then ") + e;
  return out.empty() ? "the transcript stops with the match still going" : out;
}

// A replay's own verdict, as its summary gives it: the states that would
// time out, and the steps it chose out of range.
// "40", "30.5": a deadline as a replay's summary names it.
std::string deadline_text(double ms) { return number_text("%g", ms); }

// Needs extras.replay to be set; match_facts calls it only for a replay. The agent is named only
// when the replay was judged by the agent's own deadline, since a different one says nothing about
// timeouts there.
std::string replay_over(const report_extras& extras) {
  std::string count = std::to_string(extras.replay->late);
  if (extras.decision_deadline_ms == STEP_DEADLINE_MS)
    return count + " (each would time out in the agent)";
  return count + " (each would time out with " + deadline_text(extras.decision_deadline_ms) +
         " ms to decide)";
}

// Choices count from 0, so each upper bound is one less than the number of choices: five first
// choices give 0..4.
std::string replay_out(const report_extras& extras) {
  return std::to_string(extras.replay->out_of_range) + " (step[0] outside 0.." +
         std::to_string(FIRST_CHOICES - 1) + " or step[1] outside 0.." +
         std::to_string(SECOND_CHOICES - 1) + ")";
}

std::string headroom_text(const transcript::figures& f, std::size_t steps) {
  return "min " + ms_text(f.min) + ", p1 " + ms_text(f.p1) + ", median " + ms_text(f.median) +
         " ms over " + std::to_string(steps) + " steps (the deadline minus choose_step's return)";
}

// The headroom (the deadline minus choose_step's return) over the steps:
// the replay's, or the recording's timelines'; empty without either.
std::string headroom(const step_tally& t, const report_extras& extras) {
  // A replay that played no state gives no headroom at all, rather than the recording's figures
  // under the replay's label.
  if (extras.replayed())
    return extras.replay->played ? headroom_text(extras.replay->headroom, extras.replay->played)
                                 : "";
  if (t.headroom_ms.empty()) return "";
  return headroom_text(transcript::figures_of(t.headroom_ms), t.headroom_ms.size());
}

}  // namespace

// Builds the rows as an array of [label, value] pairs, so that they keep the order in which they
// are added; a JSON object would sort them by label. `steps` must already hold the tally of the
// whole match.
json match_facts(const page_digest& m, const step_tally& steps, const report_extras& extras) {
  std::vector<std::string> listed;
  std::size_t seen = 0;
  // The writer's list wins even when it is empty, which then means no violations. Only without a
  // list are the transcript's own marks used.
  if (extras.violations) {
    listed = *extras.violations;
    seen = listed.size();
  } else {
    seen = seen_violations(m, steps, listed);
  }
  // The writer's result comes before any wording drawn from the count.
  std::string result = !extras.result.empty() ? extras.result
                       : seen == 0            ? "no violation in the transcript"
                                              : "violations in the transcript";
  json facts = json::array();
  auto add = [&](const std::string& label, const std::string& value) {
    facts.push_back({label, value});
  };
  add("from", origin(m));
  sparring::play_again again = sparring::play_again_of(m.header);
  if (again.command) add("play it again", *again.command);
  if (!again.why_not.empty()) add("no command", again.why_not);
  if (std::string o = options(m.header); !o.empty()) add("options", o);
  add("states", std::to_string(m.states));
  add("steps", std::to_string(steps.steps));
  if (std::string h = headroom(steps, extras); !h.empty())
    add(extras.replayed() ? "headroom in the replay" : "headroom", h);
  // A replay's verdict comes first; what the transcript itself marks follows,
  // labelled as its own, since the two may well disagree.
  std::string own;
  // `own` stays empty without a replay, so the labels below read plainly, as in "timeouts". For a
  // replayed recording the same row becomes "timeouts in the recording".
  if (extras.replayed()) {
    add("over " + deadline_text(extras.decision_deadline_ms) + " ms in the replay",
        replay_over(extras));
    add("out of range in the replay", replay_out(extras));
    add("result", result);
    own = m.source == "recorder" ? " in the recording" : " in the transcript";
  }
  add("timeouts" + own, timeouts(steps));
  add(pair_text(TIMEOUT_STEP) + " steps" + own, default_steps(steps));
  add("out of range" + own, std::to_string(steps.count(step_kind::out_of_range)));
  add("violations" + own, violations(listed, seen));
  add("ending", ending(m));
  // A replay has already added its result above, so each page gets this row once.
  if (!extras.replayed()) add("result", result);
  return facts;
}

}  // namespace match_report
