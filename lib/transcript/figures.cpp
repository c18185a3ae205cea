/*
 * Sorts its own copy of the samples once and reads each figure out of it by rank.
 */
#include "lib/transcript/figures.h"

#include <algorithm>
#include <cmath>

namespace transcript {
namespace {

double nearest_rank(const std::vector<double>& sorted, double fraction) {
  return sorted[nearest_rank_of(sorted.size(), fraction) - 1];
}

}  // namespace

figures figures_of(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  // The values stand in the struct's field order, so p1 comes last.
  return {samples.front(), nearest_rank(samples, 0.5), nearest_rank(samples, 0.99),
          samples.back(), nearest_rank(samples, 0.01)};
}

}  // namespace transcript
