// A player for the cluster test whose late steps are known: it answers at
// once, except on every fifth state, where it takes 300 ms, far past the
// 40 ms deadline (so that even a loaded machine's loop, waking late, finds
// no answer there yet): a match of N states has N / 5 late steps.
#include <chrono>
#include <thread>

#include "agent/decision.h"

step_pair choose_step(const step_view& view) {
  if (view.index % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return {0, 0};
}
