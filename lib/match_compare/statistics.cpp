#include "lib/match_compare/statistics.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

#include "lib/paired/twister.h"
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

// How many times each state was drawn in one resample, a byte a state, so
// that a resample of a million states is a megabyte, which a core's cache
// holds. A count past 255 (which n draws among n states all but never
// give) wraps to 0, and the state is listed once for each 256 it lost.
class draw_counts {
 public:
  explicit draw_counts(std::uint32_t n) : counts_(n) {}
  void clear() {
    std::fill(counts_.begin(), counts_.end(), std::uint8_t(0));
    wrapped_.clear();
  }
  void add(std::uint32_t state) {
    if (++counts_[state] == 0) wrapped_.push_back(state);
  }
  std::uint64_t of(std::uint32_t state) const {
    std::uint64_t count = counts_[state];
    if (!wrapped_.empty())
      count += 256 * std::uint64_t(std::count(wrapped_.begin(), wrapped_.end(), state));
    return count;
  }
  const std::uint8_t* bytes() const { return counts_.data(); }
  const std::vector<std::uint32_t>& wrapped() const { return wrapped_; }

 private:
  std::vector<std::uint8_t> counts_;
  std::vector<std::uint32_t> wrapped_;
};

// A resample's median is the value at the place, in rising order, where
// the draws counted up from the least reach its rank; it lies within a few
// square roots of the series' size of the middle (its spread is about half
// a root), and the p99 as near its own place. So each walk starts this
// many roots (and a few places more) short of where it is looked for, from
// the draws counted beyond that start in one pass over the series; and
// walks from the very end, as a full walk, in the resample that has it
// beyond the start already. Every resample gives the place a full walk
// gives, and most walk a few thousand places of a million.
constexpr double WINDOW_ROOTS = 8;
constexpr std::size_t WINDOW_PLACES = 64;

// One run's values of a series in rising order, as members of the series,
// and where its two walks start: the median's at low_end (the members
// below it counted ahead), the p99's just below high_end (those from it
// up counted ahead).
struct run_order {
  std::vector<std::uint32_t> order;
  std::size_t low_end = 0, high_end = 0;
};

// A state's byte in a series: whether it is one of the series' states,
// and in which counted part of each run it is.
constexpr std::uint8_t MEMBER = 1, A_BELOW = 2, B_BELOW = 4, A_ABOVE = 8, B_ABOVE = 16;
constexpr int PARTS = 5;  // by bit, MEMBER's first

// One series, ready for resampling.
struct ordered_series {
  const paired_times* times;
  run_order a, b;
  std::vector<std::uint8_t> parts;  // by state, of all n: each resample's counts are read in order
  bool every;                       // every state is one of its states
};

run_order ordered_run(const std::vector<double>& values) {
  run_order o;
  o.order = rising_order(values);
  const std::size_t size = values.size();
  const auto reach = std::size_t(WINDOW_ROOTS * std::sqrt(double(size))) + WINDOW_PLACES;
  o.low_end = size / 2 > reach ? size / 2 - reach : 0;
  o.high_end = size == 0 ? 0 : std::min(size, rank_of(size, 0.99) + reach);
  return o;
}

void mark_parts(const run_order& o, const std::vector<std::uint32_t>& states,
                std::vector<std::uint8_t>& parts, std::uint8_t below, std::uint8_t above) {
  for (std::size_t i = 0; i < o.low_end; ++i) parts[states[o.order[i]]] |= below;
  for (std::size_t i = o.high_end; i < o.order.size(); ++i) parts[states[o.order[i]]] |= above;
}

// Runs each of `tasks` on a thread of its own; those no thread can be
// started for, here.
void at_once(std::vector<std::function<void()>>& tasks) {
  std::vector<std::thread> threads;
  std::size_t started = 0;
  try {
    for (; started < tasks.size(); ++started) threads.emplace_back(tasks[started]);
  } catch (const std::system_error&) {
    // the tasks not started run here
  }
  for (std::size_t k = started; k < tasks.size(); ++k) tasks[k]();
  for (std::thread& t : threads) t.join();
}

// Every series ready for resampling, each run's order sorted on a thread of
// its own: a million values take a sort a few tenths of a second.
std::vector<ordered_series> ordered(const std::vector<paired_times>& series, std::uint32_t n) {
  std::vector<ordered_series> all(series.size());
  std::vector<std::function<void()>> sorts;
  for (std::size_t i = 0; i < series.size(); ++i) {
    all[i].times = &series[i];
    all[i].every = series[i].states.size() == n;  // the states rise: all of them, in order
    sorts.push_back([&, i] { all[i].a = ordered_run(series[i].a); });
    sorts.push_back([&, i] { all[i].b = ordered_run(series[i].b); });
  }
  at_once(sorts);
  for (ordered_series& o : all) {
    o.parts.assign(n, 0);
    for (std::uint32_t state : o.times->states) o.parts[state] = MEMBER;
    mark_parts(o.a, o.times->states, o.parts, A_BELOW, A_ABOVE);
    mark_parts(o.b, o.times->states, o.parts, B_BELOW, B_ABOVE);
  }
  return all;
}

// A resample's draws among each part of a series' states: in[0] among all
// of them.
struct counted {
  std::uint64_t in[PARTS] = {};  // by bit of the state's byte
};

// The sum of a word's four 16-bit lanes.
std::uint64_t lanes_sum(std::uint64_t x) {
  return (x & 0xffff) + ((x >> 16) & 0xffff) + ((x >> 32) & 0xffff) + (x >> 48);
}

// One pass over the counts of all states, in order, eight at a time in
// the bytes of a word: each part's counts masked by the part's bit, added
// into 16-bit lanes, which 128 words cannot fill (128 x 2 x 255 < 65536).
counted count_parts(const ordered_series& s, const draw_counts& drawn) {
  constexpr std::uint64_t ONES = 0x0101010101010101, EVEN = 0x00ff00ff00ff00ff;
  constexpr int WORDS_PER_LANE = 128;
  counted c;
  std::uint64_t lanes[PARTS] = {};
  auto fold = [&] {
    for (int p = 0; p < PARTS; ++p) c.in[p] += lanes_sum(lanes[p]);
    std::fill(std::begin(lanes), std::end(lanes), 0);
  };
  const std::size_t size = s.parts.size();
  const int first = s.every ? 1 : 0;  // every state's a member: the draws are n
  std::size_t k = 0;
  for (int words = 0; k + 8 <= size; k += 8) {
    std::uint64_t counts, parts;
    std::memcpy(&counts, drawn.bytes() + k, 8);
    std::memcpy(&parts, s.parts.data() + k, 8);
    for (int p = first; p < PARTS; ++p) {
      std::uint64_t in = counts & (((parts >> p) & ONES) * 0xff);
      lanes[p] += (in & EVEN) + ((in >> 8) & EVEN);
    }
    if (++words == WORDS_PER_LANE) fold(), words = 0;
  }
  fold();
  auto add = [&](std::size_t state, std::uint64_t count) {
    for (int p = 0; p < PARTS; ++p)
      if (s.parts[state] >> p & 1) c.in[p] += count;
  };
  for (; k < size; ++k) add(k, drawn.bytes()[k]);
  for (std::uint32_t state : drawn.wrapped()) add(state, 256);
  return c;
}

// The value at the first place, up from the least, where the draws reach
// `rank`; `below`: the draws under the run's low_end.
double walked_up(const ordered_series& s, const run_order& o, const std::vector<double>& values,
                 const draw_counts& drawn, std::uint64_t below, std::size_t rank) {
  std::size_t i = o.low_end;
  std::uint64_t seen = below;
  if (seen >= rank) i = 0, seen = 0;
  for (; i < o.order.size(); ++i) {
    seen += drawn.of(s.times->states[o.order[i]]);
    if (seen >= rank) return values[o.order[i]];
  }
  return 0;
}

// The value at the first place, down from the greatest, with more than
// `allowed` draws above; `above`: the draws from the run's high_end up.
double walked_down(const ordered_series& s, const run_order& o, const std::vector<double>& values,
                   const draw_counts& drawn, std::uint64_t above, std::size_t allowed) {
  std::size_t i = o.high_end;
  if (above > allowed) i = o.order.size(), above = 0;
  while (i-- > 0) {
    above += drawn.of(s.times->states[o.order[i]]);
    if (above > allowed) return values[o.order[i]];
  }
  return 0;
}

struct ranked {
  double median, p99;
};

// The resample's median and p99 of one run's values, `m` the draws among
// the series' states: the median counted up from the least, the p99 down
// from the greatest.
ranked resampled(const ordered_series& s, const run_order& o, const std::vector<double>& values,
                 const draw_counts& drawn, std::size_t m, std::uint64_t below,
                 std::uint64_t above) {
  return {walked_up(s, o, values, drawn, below, rank_of(m, 0.5)),
          walked_down(s, o, values, drawn, above, m - rank_of(m, 0.99))};
}

interval interval_of(double estimate, std::vector<double> resampled) {
  std::sort(resampled.begin(), resampled.end());
  return {estimate, nearest_rank(resampled, 0.025), nearest_rank(resampled, 0.975)};
}

// The value of nearest rank `fraction` in rising order.
double ranked_value(const run_order& o, const std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  return values[o.order[rank_of(values.size(), fraction) - 1]];
}

}  // namespace

// Each rank's value by selection, as a full sort would place it: the
// ranks rise, so each selection is among the values from the last one's
// place up.
percentiles percentiles_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::size_t from = 0;
  auto select = [&](double fraction) {
    const std::size_t at = std::max(from, rank_of(values.size(), fraction) - 1);
    std::nth_element(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(at),
                     values.end());
    from = at;
    return values[at];
  };
  percentiles p;
  p.p50 = select(0.5);
  p.p90 = select(0.9);
  p.p99 = select(0.99);
  p.count = values.size();
  return p;
}

namespace {

// Each resample's differences of one series.
struct resampled_differences {
  std::vector<double> medians, p99s;
};

// One block of resamples, from a generator of its own seeded `seed`: each
// series' differences, in the order drawn.
// Each series' differences in one resample, added to `out`.
void measure(const std::vector<ordered_series>& all, std::uint32_t n, const draw_counts& drawn,
             std::vector<resampled_differences>& out) {
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ordered_series& o = all[i];
    const counted c = count_parts(o, drawn);
    const std::size_t m = o.every ? n : c.in[0];
    if (m == 0) continue;
    const std::vector<double>&a = o.times->a, &b = o.times->b;
    ranked in_a = resampled(o, o.a, a, drawn, m, c.in[1], c.in[3]);
    ranked in_b = resampled(o, o.b, b, drawn, m, c.in[2], c.in[4]);
    out[i].medians.push_back(in_b.median - in_a.median);
    out[i].p99s.push_back(in_b.p99 - in_a.p99);
  }
}

// Two resamples' counts, the one being drawn and the one being measured,
// handed between the block's two threads: the generator is the larger half
// of a resample's time and cannot be shared, so the measuring of each
// resample goes on while the next is drawn.
class two_buffers {
 public:
  explicit two_buffers(std::uint32_t n) : counts_{draw_counts(n), draw_counts(n)} {}
  // Resample r's buffer, once its last holder has let it go.
  draw_counts& take(int r, bool to_draw) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return full_[r % 2] != to_draw; });
    return counts_[r % 2];
  }
  void hand_over(int r) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      full_[r % 2] = !full_[r % 2];
    }
    changed_.notify_all();
  }

 private:
  draw_counts counts_[2];
  bool full_[2] = {false, false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

void draw_into(draw_counts& drawn, paired::twister& generator, const index_below& draw,
               std::uint32_t n) {
  drawn.clear();
  for (std::uint32_t k = 0; k < n; ++k) drawn.add(draw(generator));
}

// One block of resamples, from a generator of its own seeded `seed`: each
// series' differences, in the order drawn; drawn on this thread and
// measured on another, or on this one too where no thread can be started.
void resample_block(const std::vector<ordered_series>& all, std::uint32_t n, int resamples,
                    std::uint32_t seed, std::vector<resampled_differences>& out) {
  out.assign(all.size(), {});
  paired::twister generator(seed);  // std::mt19937's numbers
  const index_below draw(n);
  two_buffers buffers(n);
  std::thread measuring;
  try {
    measuring = std::thread([&] {
      for (int r = 0; r < resamples; ++r) {
        measure(all, n, buffers.take(r, false), out);
        buffers.hand_over(r);
      }
    });
  } catch (const std::system_error&) {
    draw_counts& drawn = buffers.take(0, true);
    for (int r = 0; r < resamples; ++r) {
      draw_into(drawn, generator, draw, n);
      measure(all, n, drawn, out);
    }
    return;
  }
  for (int r = 0; r < resamples; ++r) {
    draw_into(buffers.take(r, true), generator, draw, n);
    buffers.hand_over(r);
  }
  measuring.join();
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
  const std::vector<ordered_series> all = ordered(series, n);
  std::vector<std::vector<resampled_differences>> drawn(static_cast<std::size_t>(blocks));
  std::vector<std::function<void()>> block_tasks;
  for (int k = 0; k < blocks; ++k)
    block_tasks.push_back([&, k] {
      resample_block(all, n, std::min(BLOCK_RESAMPLES, resamples - k * BLOCK_RESAMPLES),
                     seed + std::uint32_t(k), drawn[std::size_t(k)]);
    });
  at_once(block_tasks);
  std::vector<difference> out;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const ordered_series& whole = all[i];
    std::vector<double> medians, p99s;
    for (const std::vector<resampled_differences>& block : drawn) {
      medians.insert(medians.end(), block[i].medians.begin(), block[i].medians.end());
      p99s.insert(p99s.end(), block[i].p99s.begin(), block[i].p99s.end());
    }
    const std::vector<double>&a = series[i].a, &b = series[i].b;
    double median = ranked_value(whole.b, b, 0.5) - ranked_value(whole.a, a, 0.5);
    double p99 = ranked_value(whole.b, b, 0.99) - ranked_value(whole.a, a, 0.99);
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
