// The usable-budget table's player that answers only when its work is done.
#include "bench/budget_player.h"

step_pair choose_step(const step_view& view) { return work_to_margin(view); }
