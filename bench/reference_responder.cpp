// The yardstick for the step-latency benchmark: plays the agent's side with
// the agent's own link code, but answers each state exactly 40 ms after
// reading it by spinning on the monotonic clock, with no thread and no sleep.
// Whatever the agent takes beyond this is the agent's own cost.
#include <chrono>

#include "agent/turn_loop.h"
#include "link/messages.h"

int main() {
  grid_a_data grid_a{};
  grid_b_data grid_b{};
  if (!receive_grids(grid_a, grid_b)) return 0;
  std::int32_t extra = 0;
  record_data primary_record{};
  secondary_data secondary_records{};
  pairs_data pairs{};
  triples_data triples;
  while (!receive_state(extra, primary_record, secondary_records, pairs, triples)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STEP_DEADLINE_MS);
    while (std::chrono::steady_clock::now() < deadline) {
    }
    send_step(TIMEOUT_STEP);
  }
  return 0;
}
