// Summary figures of a set of times, as every tool that reports them shows
// them: nearest-rank median, 1st and 99th percentiles, with the extremes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace transcript {

// The 1-based nearest rank of `fraction` among n values (n > 0): the
// ceiling of fraction x n, within 1 and n. A product that is a whole number
// but for rounding takes that number's rank on every machine: a 32-bit x86
// build keeps it in an 80-bit register, where 0.025 x 1000 is a hair above
// 25 and would take the 26th value.
inline std::size_t nearest_rank_of(std::size_t n, double fraction) {
  auto rank = std::size_t(std::ceil(fraction * double(n) - 1e-9));
  return std::clamp<std::size_t>(rank, 1, n);
}

struct figures {
  double min = 0, median = 0, p99 = 0, max = 0;
  double p1 = 0;  // for a margin, whose low end matters: the headroom
};

// All 0 when there are no samples.
figures figures_of(std::vector<double> samples);

}  // namespace transcript
