#include "lib/match_compare/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>

#include "lib/transcript/figures.h"

namespace compare {
namespace {

// The 1-based rank of `fraction` among n values, by nearest rank.
std::size_t rank_of(std::size_t n, double fraction) {
  return transcript::nearest_rank_of(n, fraction);
}

std::vector<std::uint32_t> rising_order(const std::vector<double>& values) {
  std::vector<std::uint32_t> order(values.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return values[x] < values[y]; });
  return order;
}

// One series, ready for resampling: its values in rising order, with the
// state each stands for.
struct ordered_series {
  std::vector<double> a, b;                     // rising
  std::vector<std::uint32_t> a_state, b_state;  // the state of each
};

// Each resample's differences of one series.
struct resampled_differences {
  std::vector<double> medians, p99s;
};

ordered_series ordered(const paired_times& p) {
  ordered_series o;
  for (auto [values, out, states] : {std::tuple{&p.a, &o.a, &o.a_state}, std::tuple{&p.b, &o.b, &o.b_state}}) {
    for (std::uint32_t i : rising_order(*values)) {
      out->push_back((*values)[i]);
      states->push_back(p.states[i]);
    }
  }
  return o;
}

struct ranked {
  double median, p99;
};

// The resample's median and p99 of one run's values, `drawn[s]` the times
// state s was drawn and `m` the draws among the series' states: the median
// counted up from the least, the p99 down from the greatest, so that each
// walk covers about half of the states.
ranked resampled(const std::vector<double>& values, const std::vector<std::uint32_t>& states,
                 const std::vector<std::uint32_t>& drawn, std::size_t m) {
  ranked out{0, 0};
  const std::size_t median_rank = rank_of(m, 0.5), allowed_above = m - rank_of(m, 0.99);
  std::size_t seen = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    seen += drawn[states[i]];
    if (seen >= median_rank) {
      out.median = values[i];
      break;
    }
  }
  std::size_t above = 0;
  for (std::size_t i = values.size(); i-- > 0;) {
    above += drawn[states[i]];
    if (above > allowed_above) {
      out.p99 = values[i];
      break;
    }
  }
  return out;
}

interval interval_of(double estimate, std::vector<double> resampled) {
  std::sort(resampled.begin(), resampled.end());
  return {estimate, nearest_rank(resampled, 0.025), nearest_rank(resampled, 0.975)};
}

}  // namespace

percentiles percentiles_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {nearest_rank(values, 0.5), nearest_rank(values, 0.9), nearest_rank(values, 0.99),
          values.size()};
}

namespace {

// One block of resamples, from a generator of its own seeded `seed`: each
// series' differences, in the order drawn.
void resample_block(const std::vector<ordered_series>& all, std::uint32_t n, int resamples,
                    std::uint32_t seed, std::vector<resampled_differences>& out) {
  out.assign(all.size(), {});
  std::mt19937 generator(seed);
  const index_below draw(n);
  std::vector<std::uint32_t> drawn(n);
  for (int r = 0; r < resamples; ++r) {
    std::fill(drawn.begin(), drawn.end(), 0u);
    for (std::uint32_t k = 0; k < n; ++k) ++drawn[draw(generator)];
    for (std::size_t i = 0; i < all.size(); ++i) {
      const ordered_series& o = all[i];
      std::size_t m = o.a_state.size() == n ? n : 0;  // every state, or count those drawn
      if (m == 0)
        for (std::uint32_t state : o.a_state) m += drawn[state];
      if (m == 0) continue;
      ranked in_a = resampled(o.a, o.a_state, drawn, m), in_b = resampled(o.b, o.b_state, drawn, m);
      out[i].medians.push_back(in_b.median - in_a.median);
      out[i].p99s.push_back(in_b.p99 - in_a.p99);
    }
  }
}

// Resamples are drawn in blocks of this many, block k from a generator
// seeded seed + k, so that the blocks may run on threads of their own and
// still give the same figures as one after another.
constexpr int BLOCK_RESAMPLES = 250;

}  // namespace

std::vector<difference> bootstrap_differences(const std::vector<paired_times>& series,
                                              std::uint32_t n, int resamples,
                                              std::uint32_t seed) {
  const int blocks = n == 0 ? 0 : (resamples + BLOCK_RESAMPLES - 1) / BLOCK_RESAMPLES;
  std::vector<ordered_series> all;
  for (const paired_times& p : series) all.push_back(ordered(p));
  std::vector<std::vector<resampled_differences>> drawn(static_cast<std::size_t>(blocks));
  auto run_block = [&](int k) {
    resample_block(all, n, std::min(BLOCK_RESAMPLES, resamples - k * BLOCK_RESAMPLES),
                   seed + std::uint32_t(k), drawn[std::size_t(k)]);
  };
  std::vector<std::thread> threads;
  int started = 0;
  try {
    for (; started < blocks; ++started) threads.emplace_back(run_block, started);
  } catch (const std::system_error&) {
    // the blocks not started run here
  }
  for (int k = started; k < blocks; ++k) run_block(k);
  for (std::thread& t : threads) t.join();
  std::vector<difference> out;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const ordered_series& whole = all[i];
    std::vector<double> medians, p99s;
    for (const std::vector<resampled_differences>& block : drawn) {
      medians.insert(medians.end(), block[i].medians.begin(), block[i].medians.end());
      p99s.insert(p99s.end(), block[i].p99s.begin(), block[i].p99s.end());
    }
    double median = nearest_rank(whole.b, 0.5) - nearest_rank(whole.a, 0.5);
    double p99 = nearest_rank(whole.b, 0.99) - nearest_rank(whole.a, 0.99);
    out.push_back({interval_of(median, std::move(medians)), interval_of(p99, std::move(p99s))});
  }
  return out;
}

difference bootstrap_difference(const std::vector<double>& a, const std::vector<double>& b,
                                int resamples, std::uint32_t seed) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return {};
  paired_times p;
  p.a.assign(a.begin(), a.begin() + std::ptrdiff_t(n));
  p.b.assign(b.begin(), b.begin() + std::ptrdiff_t(n));
  p.states.resize(n);
  std::iota(p.states.begin(), p.states.end(), 0u);
  return bootstrap_differences({p}, std::uint32_t(n), resamples, seed).front();
}

}  // namespace compare
