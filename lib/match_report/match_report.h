// The match report: one self-contained HTML page that shows a transcript
// (where the match came from, a timeline of every step's times, a histogram,
// the grids and every state), for any program that has one in hand.
#pragma once

#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "agent/step_rules.h"
#include "lib/transcript/read.h"

namespace match_report {

struct page_digest;

// A decision this slow is worth a look, though it is still on time.
inline constexpr double DEFAULT_WARN_MS = 30;

// What the program writing the page knows beyond the transcript.
struct report_extras {
  // The decision's own time on each state, by its index, as the writing
  // program measured it (a replay); when empty, the transcript's own
  // decision times are shown, if it has any.
  std::map<int, double> decision_ms;
  // The deadline minus the return on each state, as the writing program
  // measured it (a replay); when empty, the recording's timelines give it.
  std::map<int, double> headroom_ms;
  std::string decision_source;  // who measured decision_ms, in words
  // A replay's own step on each state, by its index (its times are in
  // decision_ms). With them the page leads with the replay's verdict (states
  // over the deadline, steps out of range, its result) and shows the
  // transcript's own marks apart, as the recording's.
  std::map<int, step_pair> replay_steps;
  // The states whose step the replay found no answer for at the deadline:
  // those it says would time out (a player that offered in time is not late).
  std::set<int> replay_late;
  bool replayed() const { return !replay_steps.empty(); }
  double warn_ms = DEFAULT_WARN_MS;
  // The deadline the decision times are judged by: the agent's, or what a
  // replay was asked to give each state.
  double decision_deadline_ms = STEP_DEADLINE_MS;
  // What the player did on each state (what went out, its offers, notes and
  // throw, as a recording's step line names them), by index, as the writing
  // program saw it (a replay); when empty, the transcript's own are shown.
  std::map<int, transcript::step_account> player;
  // The writing program's own verdict on the match, when it has one (the
  // sparring server's violations and result, a replay's result line);
  // otherwise the page tells what the transcript itself shows.
  std::optional<std::vector<std::string>> violations;
  std::string result;
};

// The whole page.
std::string render_report(const transcript::match& m, const report_extras& extras);

// A page to be written once its match is known. The file is made when it is
// opened, so that a program can find out before a match whether the page
// could be written at all.
class report_file {
 public:
  // False, with error() set, when the file cannot be made.
  bool open(const std::string& path);
  bool is_open() const { return out_.is_open(); }
  // The page, written and closed; false, with error() set, when it failed.
  bool write(const transcript::match& m, const report_extras& extras);
  // The same from a match's digest (page_digest.h), read line by line.
  bool write(const page_digest& d, const report_extras& extras);
  const std::string& error() const { return error_; }

 private:
  bool failed();
  std::ofstream out_;
  std::string error_;
};

}  // namespace match_report
