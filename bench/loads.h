// What the benchmark's matches run under: how busy the cores are, and what
// the states carry.
#pragma once

#include "bench/sparring_matches.h"

namespace bench {

struct load {
  const char* name;
  unsigned hogs_per_core;
  state_sizes sizes;
  // Big states take fewer steps, and are played without a transcript,
  // whose lines would take the server longer to write than a responder
  // takes to answer: their steps' figures come from the server's summary.
  int steps_divisor;
  bool big() const { return steps_divisor != 1; }
};

inline constexpr load LOADS[] = {
    {"idle", 0, {0, 20}, 1},
    {"1 hog/core", 1, {0, 20}, 1},
    {"2 hogs/core", 2, {0, 20}, 1},
    {"idle, 20 000 triples", 0, {20000, 20000}, 5},
    {"idle, 200 000 triples", 0, {200000, 200000}, 10},
};

}  // namespace bench
