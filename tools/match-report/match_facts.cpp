// The match in words: where it came from, what was exchanged, what went
// wrong, and how it ended.
#include <algorithm>
#include <cstdio>

#include "tools/match-report/page_data.h"
#include "tools/match-report/step_kind.h"
#include "tools/transcript/lines.h"
#include "tools/transcript/server_command.h"

namespace match_page {
namespace {

using nlohmann::json;

constexpr std::size_t LISTED = 5;  // violations named one by one

// Strings come out bare, since dump() would keep their quotes; any other value prints as JSON, so
// 7 gives 7 and a null gives null.
std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::string origin(const transcript::match& m) {
  const json& h = m.header;
  std::string started = h.contains("started") ? ", started " + text(h["started"]) : "";
  if (m.source == "sparring-server")
    return "the sparring server, seed " + text(h.value("seed", json())) + started;
  if (m.source == "recorder")
    return "a recording, player " + text(h.value("player", json("?"))) + started;
  return m.source + started;
}

// An object {"a": 1, "b": "x"} becomes "a 1, b x"; any other JSON value is printed whole, and an
// empty object gives the empty string that makes match_facts leave the row out.
std::string options(const json& header) {
  std::string out;
  json given = header.value("options", json::object());
  if (!given.is_object()) return text(given);
  for (const auto& [name, value] : given.items())
    out += (out.empty() ? "" : ", ") + name + " " + text(value);
  return out;
}

int count_kind(const transcript::match& m, step_kind k) {
  return int(std::count_if(m.steps.begin(), m.steps.end(),
                           [k](const auto& s) { return kind_of(s) == k; }));
}

// One marked step speaks for the whole transcript; with no steps at all the answer is false, so
// the timeouts read as not known rather than 0.
bool late_known(const transcript::match& m) {
  return std::any_of(m.steps.begin(), m.steps.end(), [](const auto& s) { return s.late; });
}

std::string timeouts(const transcript::match& m) {
  if (!late_known(m)) return "not known: this transcript does not mark late steps";
  return std::to_string(count_kind(m, step_kind::late)) + " (steps the loop sent late)";
}

// With late steps marked, 2 late and 1 chosen give "3 (1 chosen by the player, 2 late)"; otherwise
// only the default_unknown count is shown.
std::string default_steps(const transcript::match& m) {
  int late = count_kind(m, step_kind::late), chosen = count_kind(m, step_kind::chosen_default),
      unknown = count_kind(m, step_kind::default_unknown);
  if (!late_known(m))
    return std::to_string(unknown) + " (chosen or late: this transcript cannot tell)";
  return std::to_string(late + chosen) + " (" + std::to_string(chosen) +
         " chosen by the player, " + std::to_string(late) + " late)";
}

std::string ms_text(double ms) {
  char out[32];
  std::snprintf(out, sizeof out, "%.3f", ms);
  return out;
}

std::string pair_text(step_pair p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
}

// The violations the transcript itself shows: steps out of range, bytes the
// agent owed nobody, and steps that came before the deadline.
std::vector<std::string> seen_violations(const transcript::match& m) {
  std::vector<std::string> out;
  for (const transcript::step_record& s : m.steps) {
    std::string at = "state " + std::to_string(s.index) + ": ";
    if (!step_in_range(s.step))
      out.push_back(at + "step " + pair_text(s.step) + " is out of range");
    // Independent of the range check, so one step can add two entries; a step without a latency is
    // not judged, and one exactly at the deadline is not early.
    if (s.latency_ms && *s.latency_ms < STEP_DEADLINE_MS)
      out.push_back(at + "answered " + ms_text(STEP_DEADLINE_MS - *s.latency_ms) + " ms early");
  }
  // Stray bytes are listed after all the step violations, wherever they stood in the transcript.
  for (const json& line : m.lines)
    if (line.value("from", "") == transcript::FROM_AGENT && line.value("type", "") == "bytes")
      out.push_back("the agent sent bytes it did not owe (" + line.value("why", "") + ")");
  return out;
}

// The count covers the whole list even when the text is cut: seven entries give "7 (", the first
// five, then "; and 2 more)".
std::string violations(const std::vector<std::string>& all) {
  if (all.empty()) return "0";
  std::string out = std::to_string(all.size()) + " (";
  for (std::size_t i = 0; i < all.size() && i < LISTED; ++i) out += (i ? "; " : "") + all[i];
  if (all.size() > LISTED) out += "; and " + std::to_string(all.size() - LISTED) + " more";
  return out + ")";
}

std::string ending_of(const json& line) {
  std::string type = line.value("type", "");
  bool server = line.value("from", "") == transcript::FROM_SERVER;
  bool agent = line.value("from", "") == transcript::FROM_AGENT;
  // A grids line without a status is read as 1, so only an explicit 0 counts as an ending.
  if (server && type == "grids" && line.value("status", 1) == 0)
    return "the server sent grids with status 0";
  if (server && type == "end") return "the server ended the exchange";
  if (server && type == "close") {
    std::string how = line.value("how", "");
    return "the server closed the connection" + (how.empty() ? "" : " (" + how + ")");
  }
  if (agent && type == "close") return "the agent closed the connection";
  return "";
}

// Keeps every ending in transcript order, so an end message followed by the agent's close reads
// "the server ended the exchange, then the agent closed the connection".
std::string ending(const transcript::match& m) {
  std::string out;
  for (const json& line : m.lines)
    if (std::string e = ending_of(line); !e.empty()) out += (out.empty() ? "" : ", then ") + e;
  return out.empty() ? "the transcript stops with the match still going" : out;
}

}  // namespace

// Violations given in extras replace those found in the transcript instead of adding to them, and
// decide the default result as well; a result given in extras wins over that wording.
json match_facts(const transcript::match& m, const report_extras& extras) {
  std::vector<std::string> seen = extras.violations ? *extras.violations : seen_violations(m);
  std::string result = !extras.result.empty() ? extras.result
                       : seen.empty()         ? "no violation in the transcript"
                                              : "violations in the transcript";
  json facts = json::array();
  auto add = [&](const std::string& label, const std::string& value) {
    // Since facts starts as an array, each pair is appended as a two-element array and the rows
    // keep the order of the add calls.
    facts.push_back({label, value});
  };
  add("from", origin(m));
  if (std::optional<std::string> command = transcript::server_command(m.header))
    add("play it again", *command);
  if (std::string o = options(m.header); !o.empty()) add("options", o);
  add("states", std::to_string(m.states.size()));
  add("steps", std::to_string(m.steps.size()));
  add("timeouts", timeouts(m));
  add(pair_text(TIMEOUT_STEP) + " steps", default_steps(m));
  // Counted from the steps themselves, so it can differ from the violations row when extras
  // supplies that list.
  add("out of range", std::to_string(count_kind(m, step_kind::out_of_range)));
  add("violations", violations(seen));
  add("ending", ending(m));
  add("result", result);
  return facts;
}

}  // namespace match_page
