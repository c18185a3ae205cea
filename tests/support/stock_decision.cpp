// The stock player, for the tests that check what it draws: they build their
// own agents with it, whatever player agent/decision.cpp or STEP_AGENT_PLAYER
// gives the shipped agent.
#include "agent/decision.h"

#include "agent/stock_player.h"

step_pair choose_step(const step_view& view) { return stock_step(view); }
