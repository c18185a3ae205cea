// The match in words: where it came from, what was exchanged, what went
// wrong, and how it ended.
#include <algorithm>
#include <cstdio>

#include "lib/match_report/page_data.h"
#include "lib/match_report/step_kind.h"
#include "lib/transcript/figures.h"
#include "programs/sparring/options.h"

namespace match_report {
namespace {

using nlohmann::json;

constexpr std::size_t LISTED = 5;  // violations named one by one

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

std::string options(const json& header) {
  std::string out;
  json given = header.value("options", json::object());
  if (!given.is_object()) return text(given);
  for (const auto& [name, value] : given.items())
    out += (out.empty() ? "" : ", ") + name + " " + text(value);
  return out;
}

int count_kind(const page_digest& m, step_kind k) {
  return int(std::count_if(m.steps.begin(), m.steps.end(),
                           [k](const auto& s) { return kind_of(s) == k; }));
}

bool late_known(const page_digest& m) {
  return std::any_of(m.steps.begin(), m.steps.end(), [](const auto& s) { return s.late; });
}

std::string timeouts(const page_digest& m) {
  if (!late_known(m)) return "not known: this transcript does not mark late steps";
  return std::to_string(count_kind(m, step_kind::late)) + " (steps the loop sent late)";
}

std::string default_steps(const page_digest& m) {
  int late = count_kind(m, step_kind::late), chosen = count_kind(m, step_kind::chosen_default),
      unknown = count_kind(m, step_kind::default_unknown);
  if (!late_known(m))
    return std::to_string(unknown) + " (chosen or late: this transcript cannot tell)";
  return std::to_string(late + chosen) + " (" + std::to_string(chosen) +
         " chosen by the player, " + std::to_string(late) + " late)";
}

std::string number_text(const char* format, double value) {
  char out[32];
  std::snprintf(out, sizeof out, format, value);
  return out;
}

std::string ms_text(double ms) { return number_text("%.3f", ms); }

std::string pair_text(step_pair p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
}

// The violations the transcript itself shows: steps out of range, bytes the
// agent owed nobody, and steps that came before the deadline.
std::vector<std::string> seen_violations(const page_digest& m) {
  std::vector<std::string> out;
  for (const transcript::step_record& s : m.steps) {
    std::string at = "state " + std::to_string(s.index) + ": ";
    if (!step_in_range(s.step))
      out.push_back(at + "step " + pair_text(s.step) + " is out of range");
    if (s.latency_ms && *s.latency_ms < STEP_DEADLINE_MS)
      out.push_back(at + "answered " + ms_text(STEP_DEADLINE_MS - *s.latency_ms) + " ms early");
  }
  for (const std::string& why : m.agent_bytes)
    out.push_back("the agent sent bytes it did not owe (" + why + ")");
  return out;
}

std::string violations(const std::vector<std::string>& all) {
  if (all.empty()) return "0";
  std::string out = std::to_string(all.size()) + " (";
  for (std::size_t i = 0; i < all.size() && i < LISTED; ++i) out += (i ? "; " : "") + all[i];
  if (all.size() > LISTED) out += "; and " + std::to_string(all.size() - LISTED) + " more";
  return out + ")";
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

std::string replay_over(const report_extras& extras) {
  std::string count = std::to_string(extras.replay_late.size());
  if (extras.decision_deadline_ms == STEP_DEADLINE_MS)
    return count + " (each would time out in the agent)";
  return count + " (each would time out with " + deadline_text(extras.decision_deadline_ms) +
         " ms to decide)";
}

std::string replay_out(const report_extras& extras) {
  auto out = std::count_if(extras.replay_steps.begin(), extras.replay_steps.end(),
                           [](const auto& s) { return !step_in_range(s.second); });
  return std::to_string(out) + " (step[0] outside 0.." + std::to_string(FIRST_CHOICES - 1) +
         " or step[1] outside 0.." + std::to_string(SECOND_CHOICES - 1) + ")";
}

// The headroom (the deadline minus choose_step's return) over the steps:
// the replay's, or the recording's timelines'; empty without either.
std::string headroom(const page_digest& m, const report_extras& extras) {
  std::vector<double> samples;
  if (extras.replayed()) {
    for (const auto& [index, ms] : extras.headroom_ms) samples.push_back(ms);
  } else {
    for (const transcript::step_record& s : m.steps)
      if (std::optional<double> ms = transcript::headroom_ms(s.times)) samples.push_back(*ms);
  }
  if (samples.empty()) return "";
  transcript::figures f = transcript::figures_of(samples);
  return "min " + ms_text(f.min) + ", p1 " + ms_text(f.p1) + ", median " + ms_text(f.median) +
         " ms over " + std::to_string(samples.size()) + " steps (the deadline minus choose_step's return)";
}

}  // namespace

json match_facts(const page_digest& m, const report_extras& extras) {
  std::vector<std::string> seen = extras.violations ? *extras.violations : seen_violations(m);
  std::string result = !extras.result.empty() ? extras.result
                       : seen.empty()         ? "no violation in the transcript"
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
  add("steps", std::to_string(m.steps.size()));
  if (std::string h = headroom(m, extras); !h.empty())
    add(extras.replayed() ? "headroom in the replay" : "headroom", h);
  // A replay's verdict comes first; what the transcript itself marks follows,
  // labelled as its own, since the two may well disagree.
  std::string own;
  if (extras.replayed()) {
    add("over " + deadline_text(extras.decision_deadline_ms) + " ms in the replay",
        replay_over(extras));
    add("out of range in the replay", replay_out(extras));
    add("result", result);
    own = m.source == "recorder" ? " in the recording" : " in the transcript";
  }
  add("timeouts" + own, timeouts(m));
  add(pair_text(TIMEOUT_STEP) + " steps" + own, default_steps(m));
  add("out of range" + own, std::to_string(count_kind(m, step_kind::out_of_range)));
  add("violations" + own, violations(seen));
  add("ending", ending(m));
  if (!extras.replayed()) add("result", result);
  return facts;
}

}  // namespace match_report
