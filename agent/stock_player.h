// The stock player: random steps from a generator seeded afresh with the
// calendar clock's whole seconds, so every decision within one second draws
// the same numbers and the step changes at most once a second. step[1] is
// drawn only when primary_record[2] is greater than 0, else it is 0.
#pragma once

#include "agent/decision.h"

step_pair stock_step(const step_view& view);
