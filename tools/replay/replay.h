// A recorded match played through a player offline: every state, in order,
// handed to choose_step as the agent would, and the decision's own time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agent/step_notes.h"
#include "link/messages.h"
#include "tools/transcript/transcript.h"

namespace replay {

// What the agent would have sent at the deadline: what choose_step
// returned, its latest offer (when it returned late, or threw, after
// offering in time), or nothing (the default would go out).
enum class sent_step { returned, offered, none };

struct state_timing {
  int index;
  double ms;  // start of choose_step to its return; the median of the runs
  // The rest as the first run had them.
  step_pair step;  // what would have been sent; else what choose_step returned, late
  sent_step sent = sent_step::returned;
  int offers = 0;                   // calls of view.offer, in time or not
  std::optional<std::string> threw;  // what choose_step threw, if it did
  step_notes notes;
};

// Runs the player `repeat` times on each state of the match, each call on a
// worker thread of its own that sees what the agent's worker sees: the
// match's grids, the state, its index, and a deadline STEP_DEADLINE_MS after
// the worker started.
std::vector<state_timing> replay_states(const transcript::match& m, int repeat);

}  // namespace replay
