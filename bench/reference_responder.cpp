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
//   reference_responder raw    waits as the best one does, but reads each
//                              state with the fewest receives it allows
//                              (its header, the rest of its fixed part, then
//                              all its triples at once) and decodes them in
//                              bulk: what reading a big state costs at the
//                              speed of memory
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent/step_rules.h"
#include "link/connection.h"
#include "link/messages.h"
#include "link/wait_layer.h"

namespace {

using wait = void (*)(wait_layer::clock::time_point);
using receive = bool (*)(state_message&);  // as receive_state answers

// The most triples the raw reader takes in a state; the sparring server
// sends at most a million.
constexpr std::int32_t MOST_TRIPLES = 1 << 24;

// The state's triples as they come, reused from state to state.
std::vector<char> triple_bytes;

// Reads `length` bytes; false when the connection broke or closed first.
bool receive_bytes(std::int32_t length, char* into) {
  return recv_prefix(server_socket, length, into) == length;
}

// A state as the raw reader takes it, with the results of receive_state.
bool receive_state_raw(state_message& state) {
  char header[HEADER_BYTES], body[STATE_BODY_FIXED_BYTES];
  if (!receive_bytes(HEADER_BYTES, header)) return STATE_STOP;
  state.status = wire::decode(header);
  state.extra = wire::decode(header + wire::VALUE_BYTES);
  if (state.status == 0 || !receive_bytes(STATE_BODY_FIXED_BYTES, body)) return STATE_STOP;
  const char* at = body;
  auto take = [&at](std::span<std::int32_t> run) {
    wire::decode_run(at, run);
    at += run.size_bytes();
  };
  take(state.primary_record);
  for (auto& row : state.secondary_records) take(row);
  for (auto& row : state.pairs) take(row);
  std::int32_t count = wire::decode(at);
  if (count < 0) return STATE_STOP;
  if (count > MOST_TRIPLES) {
    std::fprintf(stderr, "reference_responder: a state of %d triples is more than it reads\n",
                 count);
    std::exit(2);
  }
  triple_bytes.resize(std::size_t(count) * TRIPLE_BYTES);
  state.triples.resize(std::size_t(count));
  if (!receive_bytes(std::int32_t(triple_bytes.size()), triple_bytes.data())) return STATE_STOP;
  wire::decode_rows(triple_bytes.data(), std::span<triple_entry>(state.triples));
  return STATE_CONTINUE;
}

int respond(wait wait_for_deadline, receive next_state) {
  grids_message grids;
  if (!receive_grids(grids)) return 0;
  state_message state;
  while (next_state(state) == STATE_CONTINUE) {
    wait_for_deadline(wait_layer::clock::now() + std::chrono::milliseconds(STEP_DEADLINE_MS));
    send_step(TIMEOUT_STEP);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "spin") == 0)
    return respond(wait_layer::spin_until, receive_state);
  bool best = argc == 2 && std::strcmp(argv[1], "best") == 0;
  bool raw = argc == 2 && std::strcmp(argv[1], "raw") == 0;
  if (best || raw) {
    wait_layer::request_prompt_wakeups();
    return respond(wait_layer::wait_until, raw ? receive_state_raw : receive_state);
  }
  std::fprintf(stderr, "usage: reference_responder spin|best|raw\n");
  return 2;
}
