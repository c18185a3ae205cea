/*
 * Sorts its own copy of the samples, then picks figures by nearest rank.
 */
#include "lib/transcript/figures.h"

#include <algorithm>
#include <cmath>

namespace transcript {
namespace {

// Needs an ascending list that is not empty: of 10 samples, 0.99 takes rank 10, index 9.
double nearest_rank(const std::vector<double>& sorted, double fraction) {
  std::size_t rank = std::size_t(std::ceil(fraction * double(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

figures figures_of(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples.front(), nearest_rank(samples, 0.5), nearest_rank(samples, 0.99),
          samples.back(), nearest_rank(samples, 0.01)};
}

}  // namespace transcript
