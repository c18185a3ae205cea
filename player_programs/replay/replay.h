// A recorded match played through a player offline: every state, in order,
// handed to choose_step as the agent would, and the decision's own time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/step_rules.h"
#include "lib/transcript/record_fields.h"
#include "lib/transcript/stream.h"
#include "link/layouts.h"
#include "player_programs/replay/state_range.h"

namespace replay {

struct state_timing {
  int index;
  double ms;  // start of choose_step to its return; the median of the runs
  // The deadline minus choose_step's return (below 0: it returned late);
  // the median of the runs.
  double headroom_ms;
  std::vector<double> runs;  // each run's, in the order they ran
  // The rest as the first run had them.
  step_pair step;  // what would have been sent; else what choose_step returned, late
  // What the player did: what the agent would have sent at the deadline
  // ("sent": what choose_step returned, its latest offer when it returned
  // late or threw after offering in time, or the default), its offers,
  // notes and what it threw.
  transcript::step_account account;
  // Under --repeat, each run's step as the agent would have sent it, in the
  // order they ran (a player that reads the clock may differ from run to run).
  std::vector<step_pair> run_steps;
  // The state's digest, as the transcript's line carries it.
  std::optional<std::uint64_t> digest;
};

// The step the agent would have sent: the return or the offer, or its
// default when no answer came in time.
step_pair sent_step(const state_timing& t);

// How a replay plays: each state `repeat` times, against a deadline
// `deadline_ms` after its worker started (the agent's unless asked what
// another budget would do), and only the states in `states`, when given.
struct play_plan {
  int repeat = 1;
  double deadline_ms = STEP_DEADLINE_MS;
  std::optional<state_range> states;
};

// Runs the player plan.repeat times on the state, each call on a worker
// thread of its own that sees what the agent's worker sees: the match's
// grids, the state, its index, and a deadline plan.deadline_ms after the
// worker started.
state_timing play_state(const transcript::grids_record& grids,
                        const transcript::state_record& s, const play_plan& plan);

// What a replay keeps of a transcript as it plays it: its header, and how
// many states it holds. Each state played and each line go to the replay's
// readers as they come, and are then forgotten.
struct replayed {
  transcript::match match;  // the header alone
  int states_read = 0;      // the transcript's states, played or not
};

// Takes each state as it was played.
using timing_reader = std::function<void(const state_timing&)>;
// Takes each line of the transcript, after the state it holds was played.
using line_reader = std::function<void(const transcript::entry&)>;

// Plays each state of `in` that the plan names as it comes, hands its
// timing to `played` and every line to `also` (when given), then forgets
// both, so that what the replay holds is one state, not the match. Stops at
// the end or at the stream's first fault (in.error()).
replayed replay_stream(transcript::stream& in, const play_plan& plan, const timing_reader& played,
                       const line_reader& also = nullptr);

// A state's timing as one line of text and back, for a replay that puts its
// states aside (lib/text/spool.h) to write them out once all are played:
// these fields, then the account (put_account).
inline constexpr transcript::record_field<state_timing> TIMING_FIELDS[] = {
    transcript::field<state_timing, &state_timing::index>("index"),
    transcript::field<state_timing, &state_timing::ms>("ms"),
    transcript::field<state_timing, &state_timing::headroom_ms>("headroom_ms"),
    transcript::field<state_timing, &state_timing::runs>("runs"),
    transcript::field<state_timing, &state_timing::step>("step"),
    transcript::field<state_timing, &state_timing::run_steps>("run_steps"),
    transcript::field<state_timing, &state_timing::digest>("digest"),
};
std::string timing_text(const state_timing& t);
// What timing_text wrote; nothing for any other text.
std::optional<state_timing> timing_of_text(const std::string& text);

}  // namespace replay
