// The pipe's player: every state goes to the player process, and its answer
// comes back (player_programs/pipe/pipe_link.h).
#include "agent/decision.h"
#include "player_programs/pipe/pipe_link.h"

step_pair choose_step(const step_view& view) { return pipe_link::decide(view); }
