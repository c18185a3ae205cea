// A player for tests, built into agent_view_check: it answers with a fold of
// every value its view holds, and flags a deadline that is not the 40 ms the
// loop gives from the worker's start.
#include <chrono>

#include "agent/decision.h"
#include "tests/support/view_checksum.h"

step_pair choose_step(const step_view& view) {
  auto left = view.deadline - std::chrono::steady_clock::now();
  return view_check::step_for(view_check::of_view(view),
                              view_check::deadline_looks_right(left));
}
