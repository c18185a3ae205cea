// The agent's player. This one plays the stock random steps; put your own
// decision here (agent/decision.h says what it gets and when it must answer).
#include "agent/decision.h"

#include "agent/stock_player.h"

step_pair choose_step(const step_view& view) { return stock_step(view); }
