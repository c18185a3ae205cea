// The yardsticks of the step-latency benchmark. Each plays the agent's side
// with the agent's own link code, but answers each state exactly 40 ms after
// reading it, on the thread that read it, with no worker and no decision:
// whatever the agent takes beyond a yardstick is the agent's own cost.
//
//   reference_responder spin   spins on the monotonic clock for the whole
//                              40 ms, with no sleep; exact on an idle
//                              machine, but under load it loses its core to
//                              whatever else runs and answers late
//   reference_responder best   the best responder known: asks for the short
//                              slice, sleeps until shortly before the
//                              deadline and spins the rest, as the agent's
//                              own loop waits
#include <cstdio>
#include <cstring>

#include "agent/step_rules.h"
#include "link/messages.h"
#include "link/wait_layer.h"

namespace {

using wait = void (*)(wait_layer::clock::time_point);

int respond(wait wait_for_deadline) {
  grids_message grids;
  if (!receive_grids(grids)) return 0;
  state_message state;
  while (receive_state(state) == STATE_CONTINUE) {
    wait_for_deadline(wait_layer::clock::now() + std::chrono::milliseconds(STEP_DEADLINE_MS));
    send_step(TIMEOUT_STEP);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "spin") == 0) return respond(wait_layer::spin_until);
  if (argc == 2 && std::strcmp(argv[1], "best") == 0) {
    wait_layer::request_prompt_wakeups();
    return respond(wait_layer::wait_until);
  }
  std::fprintf(stderr, "usage: reference_responder spin|best\n");
  return 2;
}
