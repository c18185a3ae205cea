/*
 * Computes percentiles by nearest rank and a paired bootstrap of the difference between two
 * series. The values are sorted once, as index orders; a resample is then only a count per state,
 * which both series share and walk in their own order. The differences gathered this way are
 * sorted, and their outer percentiles become the interval around the estimate from the real data.
 */
#include "programs/match-compare/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace compare {
namespace {

// The 1-based rank of `fraction` among n values, by nearest rank.
std::size_t rank_of(std::size_t n, double fraction) {
  // With 4 values the median's rank is 2, the lower middle one, with no averaging; with 10 values
  // the p99's is ceil(9.9) = 10. Here n must be at least 1, or the clamp's bounds would cross;
  // callers deal with empty input first.
  std::size_t rank = std::size_t(std::ceil(fraction * double(n)));
  return std::clamp<std::size_t>(rank, 1, n);
}

std::vector<std::uint32_t> rising_order(const std::vector<double>& values) {
  std::vector<std::uint32_t> order(values.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return values[x] < values[y]; });
  return order;
}

// The resample's median and p99 of `values`, with `drawn[i]` the times
// state i was drawn: the median counted up from the least, the p99 down
// from the greatest, so that each walk covers about half of the states.
struct ranked {
  double median, p99;
};
ranked resampled(const std::vector<double>& values, const std::vector<std::uint32_t>& order,
                 const std::vector<std::uint32_t>& drawn, std::size_t median_rank,
                 std::size_t p99_rank) {
  ranked out{0, 0};
  std::size_t seen = 0;
  for (std::uint32_t i : order) {
    // The counts add up to n, so both walks reach their rank. For values 10, 20, 30, 40 drawn 0,
    // 3, 1, 0 times, the median's rank 2 is reached at 20; the p99's rank 4 allows none above, so
    // it is 30.
    seen += drawn[i];
    if (seen >= median_rank) {
      out.median = values[i];
      break;
    }
  }
  // The p99 is the value with at most n - p99_rank drawn values above it.
  std::size_t above = 0, allowed = order.size() - p99_rank;
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    above += drawn[*at];
    if (above > allowed) {
      out.p99 = values[*at];
      break;
    }
  }
  return out;
}

interval interval_of(double estimate, std::vector<double> resampled) {
  std::sort(resampled.begin(), resampled.end());
  // With 1000 resamples these are the 25th and the 975th smallest.
  return {estimate, nearest_rank(resampled, 0.025), nearest_rank(resampled, 0.975)};
}

}  // namespace

double nearest_rank(const std::vector<double>& sorted, double fraction) {
  return sorted.empty() ? 0 : sorted[rank_of(sorted.size(), fraction) - 1];
}

percentiles percentiles_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {nearest_rank(values, 0.5), nearest_rank(values, 0.9), nearest_rank(values, 0.99),
          values.size()};
}

std::uint32_t index_below(std::mt19937& generator, std::uint32_t n) {
  const std::uint32_t skipped = std::uint32_t(0u - n) % n;  // 2^32 mod n
  for (;;) {
    // Dropping the lowest draws leaves a whole multiple of n. For n = 10, 2^32 mod 10 is 6, so 0
    // to 5 are drawn again and each remainder is equally likely. n must not be 0.
    std::uint32_t x = std::uint32_t(generator());
    if (x >= skipped) return x % n;
  }
}

difference bootstrap_difference(const std::vector<double>& a, const std::vector<double>& b,
                                int resamples, std::uint32_t seed) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return {};
  std::vector<double> as(a.begin(), a.begin() + std::ptrdiff_t(n)),
      bs(b.begin(), b.begin() + std::ptrdiff_t(n));
  std::vector<std::uint32_t> a_order = rising_order(as), b_order = rising_order(bs);
  const std::size_t median_rank = rank_of(n, 0.5), p99_rank = rank_of(n, 0.99);
  auto at_rank = [&](const std::vector<double>& v, const std::vector<std::uint32_t>& order,
                     std::size_t rank) { return v[order[rank - 1]]; };
  double median = at_rank(bs, b_order, median_rank) - at_rank(as, a_order, median_rank);
  double p99 = at_rank(bs, b_order, p99_rank) - at_rank(as, a_order, p99_rank);

  std::mt19937 generator(seed);
  std::vector<std::uint32_t> drawn(n);
  std::vector<double> medians, p99s;
  medians.reserve(std::size_t(resamples));
  p99s.reserve(std::size_t(resamples));
  for (int r = 0; r < resamples; ++r) {
    std::fill(drawn.begin(), drawn.end(), 0u);
    for (std::size_t k = 0; k < n; ++k) ++drawn[index_below(generator, std::uint32_t(n))];
    // Both series use the same draw, which keeps each state's two times together.
    ranked in_a = resampled(as, a_order, drawn, median_rank, p99_rank);
    ranked in_b = resampled(bs, b_order, drawn, median_rank, p99_rank);
    medians.push_back(in_b.median - in_a.median);
    p99s.push_back(in_b.p99 - in_a.p99);
  }
  return {interval_of(median, std::move(medians)), interval_of(p99, std::move(p99s))};
}

}  // namespace compare
