// One figure of two players paired by seed (B's value less A's on each
// seed), summed up over the seeds: its mean and median with 95 % intervals
// by bootstrap over the seeds, and on how many seeds B did better, the same
// or worse. Each seed counts once however many states it had, so that a
// long match does not outweigh the others, and the interval is the
// variation from seed to seed, which is what another series would see.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/paired/uniform_index.h"

namespace paired {

// Which way of a difference is B's gain.
enum class better_when { higher, lower };

struct seed_tally {
  std::size_t better = 0, same = 0, worse = 0;
};

struct over_seeds {
  std::size_t seeds = 0;
  interval mean, median;  // of B less A
  seed_tally tally;
};

// Resamples drawn and their generator's fixed seed, as the comparison of
// two runs draws them.
inline constexpr int SEED_RESAMPLES = 1000;
inline constexpr std::uint32_t SEED_BOOTSTRAP_SEED = 20270102;

// `b_less_a[i]`: seed i's difference. A difference within `same_within` of
// 0 counts as the same. All zero when there is no seed.
over_seeds figures_over_seeds(const std::vector<double>& b_less_a, better_when better,
                              double same_within = 0, int resamples = SEED_RESAMPLES,
                              std::uint32_t seed = SEED_BOOTSTRAP_SEED);

// The percentile `fraction` of values sorted rising, by nearest rank (as
// every tool of the kit gives them); 0 when there are none.
double nearest_rank(const std::vector<double>& sorted, double fraction);

}  // namespace paired
