/*
 * Sums up per-seed differences by counting which way each went, then resampling the whole set to
 * get intervals for its mean and median. Each resample gives one mean and one median, and the
 * interval's ends are read by rank from those lists once sorted.
 */
#include "lib/paired/over_seeds.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace paired {

double nearest_rank(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  // Half of 4 values is rank 2, index 1: the lower middle value, not an average. The clamp keeps a
  // fraction of 0 at the first value.
  std::size_t rank = std::size_t(std::ceil(fraction * double(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

namespace {

double mean_of(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return nearest_rank(v, 0.5);
}

interval interval_of(double estimate, std::vector<double> resampled) {
  std::sort(resampled.begin(), resampled.end());
  return {estimate, nearest_rank(resampled, 0.025), nearest_rank(resampled, 0.975)};
}

}  // namespace

over_seeds figures_over_seeds(const std::vector<double>& b_less_a, better_when better,
                              double same_within, int resamples, std::uint32_t seed) {
  over_seeds out;
  out.seeds = b_less_a.size();
  // index_below divides by the count, so an empty input has to leave before it is built.
  if (b_less_a.empty()) return out;
  for (double d : b_less_a) {
    if (std::fabs(d) <= same_within)
      ++out.tally.same;
    else if ((d > 0) == (better == better_when::higher))
      ++out.tally.better;
    else
      ++out.tally.worse;
  }
  std::mt19937 generator(seed);
  const index_below draw(std::uint32_t(b_less_a.size()));
  std::vector<double> means, medians, drawn(b_less_a.size());
  for (int r = 0; r < resamples; ++r) {
    // Drawn with replacement, so one seed may appear several times and another not at all.
    for (double& x : drawn) x = b_less_a[draw(generator)];
    means.push_back(mean_of(drawn));
    medians.push_back(median_of(drawn));
  }
  out.mean = interval_of(mean_of(b_less_a), std::move(means));
  out.median = interval_of(median_of(b_less_a), std::move(medians));
  return out;
}

}  // namespace paired
