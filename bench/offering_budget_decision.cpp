// The usable-budget table's anytime player: it offers an answer before it
// starts working, so that a step whose work runs late still has one.
#include "bench/budget_player.h"

step_pair choose_step(const step_view& view) {
  view.offer(OFFERED_STEP);
  return work_to_margin(view);
}
