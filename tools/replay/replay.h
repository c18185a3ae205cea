// A recorded match played through a player offline: every state, in order,
// handed to choose_step as the agent would, and the decision's own time.
#pragma once

#include <vector>

#include "link/messages.h"
#include "tools/transcript/transcript.h"

namespace replay {

struct state_timing {
  int index;
  double ms;  // start of choose_step to its return; the median of the runs
  step_pair step;  // as the first run chose it
};

// Runs the player `repeat` times on each state of the match, each call on a
// worker thread of its own that sees what the agent's worker sees: the
// match's grids, the state, its index, and a deadline STEP_DEADLINE_MS after
// the worker started.
std::vector<state_timing> replay_states(const transcript::match& m, int repeat);

}  // namespace replay
