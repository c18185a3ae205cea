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

// Resamples drawn, and the generators' fixed seed: the same runs give the
// same intervals on every machine, since std::mt19937's output is fixed by
// the standard and its numbers are mapped to indexes here, not by a
// library distribution. (They are drawn in blocks, each from a generator
// of its own, so that blocks can be drawn at once.)
inline constexpr int BOOTSTRAP_RESAMPLES = 1000;
inline constexpr std::uint32_t BOOTSTRAP_SEED = 20261219;

// Numbers from 0 to n - 1, every one as likely: the generator's output
// below the largest multiple of n it can reach, taken modulo n.
class index_below {
 public:
  explicit index_below(std::uint32_t n) : n_(n), skipped_(std::uint32_t(0u - n) % n) {}
  std::uint32_t operator()(std::mt19937& generator) const {
    for (;;) {
      std::uint32_t x = std::uint32_t(generator());
      if (x >= skipped_) return x % n_;
    }
  }

 private:
  std::uint32_t n_, skipped_;  // skipped_: 2^32 mod n, the draws that would favour some
};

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
