// The figures a comparison gives of two runs' times: percentiles by nearest
// rank (as every tool of the kit gives them), and the difference of two
// runs' median and p99 with a 95 % interval by bootstrap over the states.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "lib/paired/over_seeds.h"

namespace compare {

// By nearest rank, as every tool of the kit gives them.
using paired::nearest_rank;

struct percentiles {
  double p50 = 0, p90 = 0, p99 = 0;
  std::size_t count = 0;
};
percentiles percentiles_of(std::vector<double> values);

using paired::interval;

struct difference {
  interval median, p99;  // of b less a
};

// Resamples drawn, and the generators' fixed seed: the same runs give the
// same intervals on every machine, since std::mt19937's output is fixed by
// the standard (paired::twister gives its numbers, faster) and its numbers
// are mapped to indexes by index_below (lib/paired/uniform_index.h), not by
// a library distribution. (They are drawn in blocks, each from a generator
// of its own, so that blocks can be drawn at once.)
inline constexpr int BOOTSTRAP_RESAMPLES = 1000;
inline constexpr std::uint32_t BOOTSTRAP_SEED = 20261219;

using paired::index_below;

// Two runs' times on some of n states: on states[i], a[i] and b[i].
struct paired_times {
  std::vector<std::uint32_t> states;
  std::vector<double> a, b;
};

// The difference b - a of each series, all from the same resamples of the
// n states: a resample draws n states with replacement, and each series
// takes those of its own states that were drawn.
std::vector<difference> bootstrap_differences(const std::vector<paired_times>& series,
                                              std::uint32_t n,
                                              int resamples = BOOTSTRAP_RESAMPLES,
                                              std::uint32_t seed = BOOTSTRAP_SEED);

// a[i] and b[i] are the two runs' times on the same state. Each resample
// draws as many states as there are, with replacement, and takes both runs'
// times on them, so that the interval is the pair's, not two runs' apart.
// All zero when there is no state.
difference bootstrap_difference(const std::vector<double>& a, const std::vector<double>& b,
                                int resamples = BOOTSTRAP_RESAMPLES,
                                std::uint32_t seed = BOOTSTRAP_SEED);

}  // namespace compare
