// With --compare: each seed's two recordings, the agent's (A) and the other
// agent's (B), compared as match-compare compares them, a line a seed as
// each pair ends; then the figures over the seeds, paired by seed (each
// seed counts once, and the intervals are by bootstrap over the seeds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/series/paired_series.h"

namespace runner {

struct compared_seed {
  std::uint32_t seed;
  std::string recording, other_recording;
};

using series::seed_pair;

seed_pair compare_seed(const compared_seed& s);

// "compared, seed 5: 3 of 20 steps differ, ...", and its outcomes' line
// when either match has one.
std::string seed_line(const seed_pair& p);

// The lines over all the seeds compared, paired by seed; "" when none was.
std::string total_lines(const std::vector<seed_pair>& pairs);

}  // namespace runner
