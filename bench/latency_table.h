// The step-latency table: at every load, the agent against the best
// responder known and against the spinning one, and with big states
// against the raw reader too, in interleaved rounds.
#pragma once

#include <string>

namespace bench {

struct latency_setup {
  std::string agent;      // a command, split at spaces
  std::string reference;  // reference_responder: run as "REFERENCE spin", "best" and "raw"
  int steps;              // a load, in `rounds` matches a responder
  int big_steps;          // a load of big states; 0: `steps` over the load's divisor
  int rounds;
};

void print_latency_table(const latency_setup& setup);

}  // namespace bench
