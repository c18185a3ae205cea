// What a replay showed, and how it is told: like the sparring server's
// summary, on standard output, and as one JSON object.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/spool.h"
#include "lib/transcript/figures.h"
#include "lib/transcript/lines.h"
#include "lib/transcript/step_spool.h"
#include "player_programs/replay/replay.h"

namespace replay {

struct settings {
  std::string transcript;
  int repeat = 1;
  double warn_ms = 30;
  double deadline_ms = STEP_DEADLINE_MS;  // what the states are judged against
  std::optional<state_range> states;      // only these are played; all when none
  std::string json;    // empty: none
  std::string report;  // the match report's page; empty: none

  play_plan plan() const { return {repeat, deadline_ms, states}; }
};

struct summary {
  int states = 0;       // played
  int states_read = 0;  // in the transcript
  transcript::figures time;
  transcript::figures headroom;  // each state's deadline minus its return
  std::vector<state_timing> slowest;  // the five slowest, slowest first
  // Each by index, in order:
  std::vector<int> over_warn;
  std::vector<int> over_deadline;  // these would time out in the agent
  std::vector<int> out_of_range;   // step[0] outside 0..4 or step[1] outside 0..1
  // Max - min of the runs of each state the summary lists by time, with
  // more than one run each.
  std::map<int, double> spread_ms;
  std::vector<int> threw;  // the states whose choose_step threw
  int offers = 0;          // calls of view.offer, all states together
  int offering = 0;        // states that offered
  int sent_offers = 0;     // steps that would have gone out as an offer
  int compared = 0;       // steps the transcript has that the player chose
  int late_in_transcript = 0;  // steps the agent sent for a late player: not compared
  int differing = 0;
  std::vector<int> first_differing;  // their first few indexes

  bool passed() const { return over_deadline.empty() && out_of_range.empty() && threw.empty(); }
};

// The summary as the states are played and the transcript's steps go by:
// it holds each state's time and headroom and the indexes it lists, not
// the states.
class summing {
 public:
  explicit summing(double warn_ms) : warn_ms_(warn_ms) {}
  void played(const state_timing& t);
  // A line of the transcript: a step is compared with the state it answers,
  // played just before it came.
  void read(const transcript::entry& e);
  // The summary of what was played, of the `states_read` the transcript held.
  summary done(int states_read);
  // The first states played, as many as --states tells one by one.
  const std::vector<state_timing>& first_states() const { return first_; }

  // A state's index and the step its player chose.
  struct chosen {
    int index;
    step_pair step;
  };

 private:
  double warn_ms_;
  summary r_;
  std::vector<double> times_, headrooms_;
  std::vector<state_timing> first_;
  // The last state played, when its player chose a step, until the step
  // that answers it comes.
  std::optional<chosen> awaiting_step_;
};

// No answer at the deadline, and nothing thrown: the agent would send its
// default, late.
bool over_deadline(const state_timing& t);

// The summary's last line, after "result: ".
std::string result_text(const summary& r);

// The summary; with --states, every state played (the first 100), each on
// a line of its own with its notes.
void print_summary(const std::string& program, const settings& s,
                   const transcript::match& m, const summary& r,
                   const std::vector<state_timing>& first_states);
// One state as the first run had it: its index and the player's part of
// its account (what would have been sent, offers, notes, what was thrown).
transcript::line state_json(const state_timing& t);

// The figures; every state's times, steps and verdicts beside the
// recording's ("states"); and every state as the first run had it
// ("per_state"): one JSON object, as one line, to `out`. The states come
// from `timings` (each put aside with timing_text) and the recording's
// steps from `steps`, both read back as they are written out; false, with
// `error` set, when what was put aside could not be read back.
bool write_summary_json(const settings& s, const summary& r, text::spool& timings,
                        transcript::step_spool& steps,
                        const std::function<void(std::string_view)>& out, std::string& error);

}  // namespace replay
