// The figures a comparison gives of two runs' times: percentiles by nearest
// rank (as every tool of the kit gives them), and the difference of two
// runs' median and p99 with a 95 % interval by bootstrap over the states.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace compare {

// The percentile `fraction` (0.5: the median) of values sorted rising, by
// nearest rank; 0 when there are none.
double nearest_rank(const std::vector<double>& sorted, double fraction);

struct percentiles {
  double p50 = 0, p90 = 0, p99 = 0;
  std::size_t count = 0;
};
percentiles percentiles_of(std::vector<double> values);

// A figure and its 95 % interval.
struct interval {
  double estimate = 0, low = 0, high = 0;
};

struct difference {
  interval median, p99;  // of b less a
};

// Resamples drawn, and the generator's fixed seed: the same runs give the
// same intervals on every machine, since std::mt19937's output is fixed by
// the standard and its numbers are mapped to indexes here, not by a
// library distribution.
inline constexpr int BOOTSTRAP_RESAMPLES = 1000;
inline constexpr std::uint32_t BOOTSTRAP_SEED = 20261219;

// A number from 0 to n - 1, every one as likely: the generator's output
// below the largest multiple of n it can reach, taken modulo n.
std::uint32_t index_below(std::mt19937& generator, std::uint32_t n);

// a[i] and b[i] are the two runs' times on the same state. Each resample
// draws as many states as there are, with replacement, and takes both runs'
// times on them, so that the interval is the pair's, not two runs' apart.
// All zero when there is no state.
difference bootstrap_difference(const std::vector<double>& a, const std::vector<double>& b,
                                int resamples = BOOTSTRAP_RESAMPLES,
                                std::uint32_t seed = BOOTSTRAP_SEED);

}  // namespace compare
