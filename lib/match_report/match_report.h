// The match report: one self-contained HTML page that shows a transcript
// (where the match came from, a timeline of every step's times, a histogram,
// the grids and every state), for any program that has one in hand.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/step_rules.h"
#include "lib/match_report/page_file.h"
#include "lib/transcript/figures.h"
#include "lib/transcript/read.h"

namespace match_report {

struct page_digest;

// A decision this slow is worth a look, though it is still on time.
inline constexpr double DEFAULT_WARN_MS = 30;

// What the writing program made of one state: a replay's own decision
// time, headroom and step, and what the player did.
struct state_view {
  int index = 0;
  std::optional<double> decision_ms;
  std::optional<double> headroom_ms;
  std::optional<step_pair> step;  // a replay's own step
  bool late = false;  // a replay found no answer at the deadline (an offer in time is one)
  // What the player did (what went out, offers, notes, what it threw).
  std::optional<transcript::step_account> player;
};

// A replay's verdict over every state it played.
struct replay_verdict {
  std::size_t played = 0;
  std::size_t late = 0;          // states it says would time out
  std::size_t out_of_range = 0;  // steps it chose out of range
  transcript::figures headroom;  // the deadline minus the return, over the states
};

// What the program writing the page knows beyond the transcript.
struct report_extras {
  // The writing program's own view of the states (a replay's), in the order
  // of their indexes, one a call, nothing after the last: the page's steps
  // take theirs as they go by, so that a long match's are never all held.
  // When set, the decision times are the writer's (a step without a view
  // has none); when not, the transcript's own, if it has any.
  std::function<std::optional<state_view>()> states;
  std::string decision_source;  // who measured the decision times, in words
  // A replay's verdict. With it the page leads with the replay's verdict
  // (states over the deadline, steps out of range, its result), shows the
  // replay's step and the player's account as the replay saw them, and the
  // transcript's own marks apart, as the recording's.
  std::optional<replay_verdict> replay;
  bool replayed() const { return replay.has_value(); }
  double warn_ms = DEFAULT_WARN_MS;
  // The deadline the decision times are judged by: the agent's, or what a
  // replay was asked to give each state.
  double decision_deadline_ms = STEP_DEADLINE_MS;
  // The writing program's own verdict on the match, when it has one (the
  // sparring server's violations and result, a replay's result line);
  // otherwise the page tells what the transcript itself shows.
  std::optional<std::vector<std::string>> violations;
  std::string result;
};

// The whole page.
std::string render_report(const transcript::match& m, const report_extras& extras);

// A page to be written once its match is known; opened before the match
// (page_file.h).
class report_file : public page_file {
 public:
  // The page, written and closed; false, with error() set, when it failed.
  bool write(const transcript::match& m, const report_extras& extras);
  // The same from a match's digest (page_digest.h), read line by line.
  bool write(page_digest& d, const report_extras& extras);
};

}  // namespace match_report
