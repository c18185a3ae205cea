// The sparring server's made-up objective (--objective toy): a score for a
// match, so that the chain from a player to its outcome can be played and
// tested without the real server. It is nothing the real server computes:
// it gives the values the toy meaning the example player (examples/player)
// assumes. pairs[0] is a position on grid_a, step[0] a move from it (stay,
// up, right, down, left, wrapping at the edges), and a step is worth
// secondary_records[0][step[0]] plus grid_a at the new position less grid_b
// at the mirrored cell. A step[0] out of 0..4 is worth nothing.
#pragma once

#include "agent/step_rules.h"
#include "lib/outcome/outcome.h"
#include "link/layouts.h"

namespace sparring {

std::int64_t toy_step_worth(const grids_message& grids, const state_message& state, step_pair step);

// The match's outcome: the sum of its steps' worth, a win above 0, a draw at
// 0, a loss below.
outcome::match_outcome toy_outcome(std::int64_t score);

}  // namespace sparring
