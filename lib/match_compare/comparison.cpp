/*
 * Compares two runs state by state, with an optional third as baseline, and judges the result
 * against limits. compare_runs first refuses runs whose digests disagree, then pairs the states
 * both hold and lets each step fill its part of one comparison. Noise has to be found before the
 * differing steps, which it sorts into stable and unstable. The walks rely on a run's states
 * standing in rising index order, and the pairs point into the runs, so the runs must outlive the
 * comparison with their states unchanged. thresholds_passed then turns a comparison into messages.
 */
#include "lib/match_compare/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "lib/transcript/state_digest.h"

namespace compare {
namespace {

// Each state both runs hold, by index, to `take`, until it returns false.
template <class TAKE>
void walk_common(const run& a, const run& b, TAKE take) {
  // Advances whichever side has the lower index, so one pass is enough: indices 1, 2, 4 against 2,
  // 3, 4 give the pairs 2 and 4.
  auto x = a.states.begin(), y = b.states.begin();
  while (x != a.states.end() && y != b.states.end()) {
    if (x->index < y->index) {
      ++x;
    } else if (y->index < x->index) {
      ++y;
    } else if (!take(state_pair{&*x++, &*y++})) {
      return;
    }
  }
}

std::vector<state_pair> common_states(const run& a, const run& b) {
  std::vector<state_pair> out;
  walk_common(a, b, [&](const state_pair& p) {
    out.push_back(p);
    return true;
  });
  return out;
}

// The first common state whose digests differ, as a refusal.
std::optional<refusal> other_states(const run& a, const run& b) {
  std::optional<refusal> refused;
  walk_common(a, b, [&](const state_pair& p) {
    if (!p.a->digest() || !p.b->digest() || *p.a->digest() == *p.b->digest()) return true;
    refused = refusal{a.file + " and " + b.file + " are runs of different states: state " +
                      std::to_string(p.a->index) + " differs (digest " +
                      transcript::digest_text(*p.a->digest()) + " against " +
                      transcript::digest_text(*p.b->digest()) + ")"};
    return false;
  });
  return refused;
}

// The states where a player gave more than one step: the baseline's
// differs from A's, or the repeated runs of any of the three disagree.
void find_noise(comparison& c) {
  if (c.baseline) {
    c.noise.baseline = true;
    c.noise.baseline_missing = c.states.size();
  }
  // Stands in for a missing baseline, so that the loop below needs no second form: its range is
  // empty and only the repeats are looked at.
  static const std::deque<state_run> none;
  const std::deque<state_run>& baseline = c.baseline ? c.baseline->states : none;
  auto in_baseline = baseline.begin();
  for (const state_pair& p : c.states) {
    while (in_baseline != baseline.end() && in_baseline->index < p.a->index) ++in_baseline;
    if (in_baseline != baseline.end() && in_baseline->index == p.a->index) {
      --c.noise.baseline_missing;
      if (p.a->step() != in_baseline->step() || in_baseline->repeats_disagree())
        c.unstable.insert(p.a->index);
    }
    for (const state_run* s : {p.a, p.b}) {
      if (s->repeated()) c.noise.repeats = true;
      if (s->repeats_disagree()) c.unstable.insert(p.a->index);
    }
  }
}

void find_differing(comparison& c) {
  for (const state_pair& p : c.states) {
    if (p.a->step() == p.b->step()) continue;
    // Reads what find_noise put into unstable; run before it, every difference would count as
    // stable.
    bool stable = !c.unstable.count(p.a->index);
    c.differing.push_back({p.a->index, p.a->step(), p.b->step(), stable});
    ++(stable ? c.differing_stable : c.differing_unstable);
  }
}

// A state's figure, as run.h gives it.
using figure = std::optional<double> (state_run::*)() const;

// One run's figure over the states `in` keeps, in a walk of its own, so
// that one run's copy at a time is held.
template <figure FIGURE, class KEEP>
percentiles run_figures(const std::vector<state_pair>& states, const state_run* state_pair::*run,
                        KEEP in) {
  std::vector<double> values;
  // i is a place in states, not a state's index; the filter is given the same place, which is how
  // find_times looks up a band.
  for (std::uint32_t i = 0; i < states.size(); ++i)
    if (in(i))
      if (std::optional<double> v = (states[i].*run->*FIGURE)()) values.push_back(*v);
  return percentiles_of(std::move(values));
}

// Each run's figures, and the times both runs have on a state, paired;
// over the states `in` keeps.
template <figure FIGURE, class KEEP>
paired_times time_of(const std::vector<state_pair>& states, time_figures& t, KEEP in) {
  t.a = run_figures<FIGURE>(states, &state_pair::a, in);
  t.b = run_figures<FIGURE>(states, &state_pair::b, in);
  paired_times paired;
  for (std::uint32_t i = 0; i < states.size(); ++i) {
    if (!in(i)) continue;
    std::optional<double> a = (states[i].a->*FIGURE)(), b = (states[i].b->*FIGURE)();
    // A state timed in only one run still counts in that run's percentiles above, but not here,
    // where a difference needs both values of the same state.
    if (a && b) {
      paired.states.push_back(i);
      paired.a.push_back(*a);
      paired.b.push_back(*b);
    }
  }
  t.paired = paired.states.size();
  return paired;
}

// The baseline's state for each compared one, or nullptr.
std::vector<const state_run*> baseline_states(const comparison& c) {
  std::vector<const state_run*> out(c.states.size(), nullptr);
  if (!c.baseline) return out;
  auto at = c.baseline->states.begin();
  for (std::size_t i = 0; i < c.states.size(); ++i) {
    while (at != c.baseline->states.end() && at->index < c.states[i].a->index) ++at;
    if (at != c.baseline->states.end() && at->index == c.states[i].a->index) out[i] = &*at;
  }
  return out;
}

// C less A on the states of `paired` the baseline timed too, and B - A's
// intervals widened by it.
template <figure FIGURE>
void across_runs(const paired_times& paired, const std::vector<const state_run*>& in_c,
                 time_figures& t) {
  // A's times are gathered again for only the states the baseline also timed, so that the shift
  // between the two compares the same states and not different mixtures.
  std::vector<double> a, c;
  for (std::size_t k = 0; k < paired.states.size(); ++k) {
    const state_run* s = in_c[paired.states[k]];
    std::optional<double> in_c_run = s ? (s->*FIGURE)() : std::nullopt;
    if (!in_c_run) continue;
    a.push_back(paired.a[k]);
    c.push_back(*in_c_run);
  }
  if (a.empty()) return;
  percentiles in_a = percentiles_of(std::move(a)), in_c_run = percentiles_of(std::move(c));
  difference shift;
  shift.median.estimate = in_c_run.p50 - in_a.p50;
  shift.p99.estimate = in_c_run.p99 - in_a.p99;
  // The shift can widen the interval but not narrow it. With an estimate of 1.0 between 0.8 and
  // 1.2, a half of 0.5 gives 0.5 to 1.5, while a half of 0.1 leaves 0.8 and 1.2 standing.
  auto widened = [](const interval& within, double by) {
    double half = ACROSS_RUNS_T * std::fabs(by);
    return interval{within.estimate, std::min(within.low, within.estimate - half),
                    std::max(within.high, within.estimate + half)};
  };
  t.c_less_a = shift;
  t.across_runs = difference{widened(t.b_less_a.median, shift.median.estimate),
                             widened(t.b_less_a.p99, shift.p99.estimate)};
}

// The band of a state's size, where either run has its triple count.
std::optional<std::size_t> band_of(const state_pair& p) {
  std::optional<std::uint32_t> n = p.a->triples() ? p.a->triples() : p.b->triples();
  if (!n) return std::nullopt;
  // The bounds have to rise for this search. A count below SIZE_BANDS[1] stays in band 0, even one
  // under SIZE_BANDS[0], and the last band has no upper end.
  std::size_t band = 0;
  while (band + 1 < std::size(SIZE_BANDS) && *n >= SIZE_BANDS[band + 1]) ++band;
  return band;
}

// Both figures' differences, over all states and in each band of sizes,
// from one set of resamples of the states.
void find_times(comparison& c) {
  // Each state's band, a byte a state (NO_BAND: no triple count).
  constexpr std::uint8_t NO_BAND = 0xff;
  static_assert(std::size(SIZE_BANDS) < NO_BAND);
  std::vector<std::uint8_t> bands;
  bands.reserve(c.states.size());
  std::vector<std::size_t> in_band(std::size(SIZE_BANDS), 0);
  for (const state_pair& p : c.states) {
    std::optional<std::size_t> band = band_of(p);
    bands.push_back(band ? std::uint8_t(*band) : NO_BAND);
    if (band) ++in_band[*band];
  }
  for (std::size_t k = 0; k < in_band.size(); ++k) {
    if (!in_band[k]) continue;
    band_figures b;
    b.least = SIZE_BANDS[k];
    if (k + 1 < std::size(SIZE_BANDS)) b.below = SIZE_BANDS[k + 1];
    b.states = in_band[k];
    c.bands.push_back(b);
  }
  auto every = [](std::uint32_t) { return true; };
  // figures and series run in step: the same place in both is the same figure, decision time at
  // even places and headroom at odd ones. The pointers reach into c.bands, so no band may be added
  // from here on.
  std::vector<time_figures*> figures = {&c.decision, &c.headroom};
  std::vector<paired_times> series = {time_of<&state_run::decision_ms>(c.states, c.decision, every),
                                      time_of<&state_run::headroom_ms>(c.states, c.headroom, every)};
  // A band that holds every compared state has all states' figures: its
  // series would be theirs, resampled by the same draws.
  band_figures* whole = nullptr;
  for (band_figures& b : c.bands) {
    if (b.states == c.states.size()) {
      whole = &b;
      continue;
    }
    // Empty bands were left out of c.bands, so a place there is not the band's number; the number
    // is found again from the lower bound.
    std::size_t k = std::size_t(std::find(std::begin(SIZE_BANDS), std::end(SIZE_BANDS), b.least) -
                                std::begin(SIZE_BANDS));
    auto in = [&bands, k](std::uint32_t i) { return bands[i] == k; };
    series.push_back(time_of<&state_run::decision_ms>(c.states, b.decision, in));
    series.push_back(time_of<&state_run::headroom_ms>(c.states, b.headroom, in));
    figures.insert(figures.end(), {&b.decision, &b.headroom});
  }
  std::vector<difference> d = bootstrap_differences(series, std::uint32_t(c.states.size()));
  std::vector<const state_run*> in_c = baseline_states(c);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    figures[i]->b_less_a = d[i];
    if (!c.baseline) continue;
    if (i % 2 == 0)
      across_runs<&state_run::decision_ms>(series[i], in_c, *figures[i]);
    else
      across_runs<&state_run::headroom_ms>(series[i], in_c, *figures[i]);
  }
  // Copied only now, after the loop, so that the band gets the differences and the widened
  // intervals along with the percentiles.
  if (whole) whole->decision = c.decision, whole->headroom = c.headroom;
}

void count_late(const state_run& s, late_figures& late) {
  if (!s.late()) return;
  late.states.push_back(s.index);
  ++late.by_cause[s.cause() ? s.cause() : "not known"];
}

void find_late_and_offers(comparison& c) {
  for (const state_pair& p : c.states) {
    count_late(*p.a, c.a_late);
    count_late(*p.b, c.b_late);
    if (p.a->late() && !p.b->late()) c.late_in_a_only.push_back(p.a->index);
    if (p.b->late() && !p.a->late()) c.late_in_b_only.push_back(p.a->index);
    // The view makes this a comparison of characters, not of addresses. It counts states, while
    // a_offers below sums their offers, with a missing number taken as 0.
    c.a_offered += std::string_view(p.a->sent()) == transcript::SENT_OFFER;
    c.b_offered += std::string_view(p.b->sent()) == transcript::SENT_OFFER;
    c.a_offers += p.a->offers().value_or(0);
    c.b_offers += p.b->offers().value_or(0);
  }
}

double mean_of(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

// One note's values over the compared states, as the walk meets them.
struct note_values {
  std::vector<double> a, b;
  std::vector<note_figures::change> changed;
};

note_figures note_of(const std::string& name, note_values&& v) {
  note_figures f;
  f.name = name;
  f.most_changed = std::move(v.changed);
  // Counts and means are taken before the medians, because percentiles_of is handed the vectors by
  // move and they cannot be relied on afterwards.
  f.a_count = v.a.size();
  f.b_count = v.b.size();
  f.a_mean = mean_of(v.a);
  f.b_mean = mean_of(v.b);
  f.a_median = percentiles_of(std::move(v.a)).p50;
  f.b_median = percentiles_of(std::move(v.b)).p50;
  // The largest change comes first, whatever its direction: 5 to 1 (4) stands before 1 to 4 (3).
  // Being stable, the sort leaves equal changes in state order, so the cut below keeps the
  // earliest of them.
  std::stable_sort(f.most_changed.begin(), f.most_changed.end(),
                   [](const note_figures::change& x, const note_figures::change& y) {
                     return std::fabs(x.b - x.a) > std::fabs(y.b - y.a);
                   });
  if (f.most_changed.size() > MOST_CHANGED_SHOWN) f.most_changed.resize(MOST_CHANGED_SHOWN);
  return f;
}

// The texts of one name that differ between the runs, or are in one only.
void texts_of(const state_aside& a, const state_aside& b, const state_aside& names, int index,
              std::map<std::string, std::vector<int>>& changed) {
  for (const auto& [name, ignored] : names.texts) {
    const std::string *x = a.texts.find(name), *y = b.texts.find(name);
    // Looking the name up makes its entry, so a text that never differs still reaches c.texts,
    // with an empty list.
    std::vector<int>& states = changed[name];
    // True when one run lacks the text or both have it with different words. find_notes calls
    // twice, with A's names and then B's, and the check of the last index keeps a state from being
    // listed twice.
    if ((!x != !y || (x && *x != *y)) && (states.empty() || states.back() != index))
      states.push_back(index);
  }
}

// One walk over the compared states, reading back the asides of those that
// hold notes: every note's values, and every text's changes, by name.
void find_notes(comparison& c) {
  std::map<std::string, note_values> numbers;
  std::map<std::string, std::vector<int>> words;
  for (const state_pair& p : c.states) {
    if (!p.a->has_notes() && !p.b->has_notes() && !p.a->has_texts() && !p.b->has_texts())
      continue;
    const state_aside a = c.a->aside_of(*p.a), b = c.b->aside_of(*p.b);
    for (const auto& [name, value] : a.notes) {
      numbers[name].a.push_back(value);
      const double* y = b.notes.find(name);
      // A change needs the note in both runs; one that only A or only B has adds to that run's
      // values alone.
      if (y && value != *y) numbers[name].changed.push_back({p.a->index, value, *y});
    }
    for (const auto& [name, value] : b.notes) numbers[name].b.push_back(value);
    texts_of(a, b, a, p.a->index, words);
    texts_of(a, b, b, p.a->index, words);
  }
  for (auto& [name, values] : numbers) c.notes.push_back(note_of(name, std::move(values)));
  for (auto& [name, changed] : words) c.texts.push_back({name, std::move(changed)});
}

}  // namespace

std::variant<comparison, refusal> compare_runs(const run& a, const run& b, const run* baseline) {
  if (std::optional<refusal> r = other_states(a, b)) return *r;
  if (baseline)
    if (std::optional<refusal> r = other_states(a, *baseline)) return *r;
  comparison c;
  c.a = &a;
  c.b = &b;
  c.baseline = baseline;
  c.states = common_states(a, b);
  for (const run* r : {&a, &b, baseline})
    if (r && !r->digests) c.undigested.push_back(r);
  find_noise(c);
  find_differing(c);
  find_times(c);
  find_late_and_offers(c);
  find_notes(c);
  return c;
}

// The mean of the load per core at the start and at the end, of those that are known: 8 on 8 cores
// and then 16 on 8 gives (1 + 2) / 2 = 1.5.
std::optional<double> load_per_core(const run& r) {
  double sum = 0;
  int n = 0;
  for (const std::optional<machine_load>& l : {r.load_at_start, r.load_at_end})
    if (l) sum += l->load / l->cores, ++n;
  if (n == 0) return std::nullopt;
  return sum / n;
}

bool clearly_different_loads(const run& a, const run& b) {
  std::optional<double> x = load_per_core(a), y = load_per_core(b);
  if (!x || !y) return false;
  double low = std::min(*x, *y), high = std::max(*x, *y);
  // Both the gap and the ratio must be large enough: 0.1 against 0.3 fails on the gap (0.2), 1.0
  // against 1.3 on the ratio, and 0.4 against 0.8 meets both.
  return high - low >= 0.25 && high >= 1.5 * low;
}

std::string band_words(const band_figures& b) {
  if (!b.below) return std::to_string(b.least) + " or more triples";
  // below is the next band's start and not part of this one: 100 with a below of 1000 reads "100
  // to 999 triples".
  return std::to_string(b.least) + " to " + std::to_string(*b.below - 1) + " triples";
}

// Gives one message for each limit passed, so an empty list means none was; a limit left unset is
// not looked at.
std::vector<std::string> thresholds_passed(const comparison& c, const thresholds& t) {
  std::vector<std::string> passed;
  char text[300];
  if (t.max_differing && c.differing_stable > *t.max_differing) {
    std::snprintf(text, sizeof text, "%zu %sstates differ, over --max-differing %zu",
                  c.differing_stable, c.tells_noise() ? "stable " : "", *t.max_differing);
    passed.push_back(text);
  }
  auto judge = [&](const time_figures& f, const std::string& where) {
    if (!f.paired) return;
    const char* across = f.across_runs ? ", across runs" : "";
    struct gate {
      const std::optional<double>& limit;
      const interval& i;
      const char *figure, *option;
    };
    for (const gate& g : {gate{t.max_slower_ms, f.judged().median, "median", "--max-slower-ms"},
                          gate{t.max_slower_p99_ms, f.judged().p99, "p99", "--max-slower-p99-ms"}}) {
      // The interval's low end has to lie over the limit, not just the estimate: with a limit of
      // 2, an estimate of 3.0 with a low end of 1.5 is let through, and one with 2.5 is reported.
      if (!g.limit || !(g.i.low > *g.limit)) continue;
      std::snprintf(text, sizeof text,
                    "B's %s decision time%s is %.3f ms slower (at least %.3f%s), over %s %g",
                    g.figure, where.c_str(), g.i.estimate, g.i.low, across, g.option, *g.limit);
      passed.push_back(text);
    }
  };
  judge(c.decision, "");
  if (t.by_size)
    for (const band_figures& b : c.bands) judge(b.decision, " on states of " + band_words(b));
  if (t.max_late && c.b_late.states.size() > *t.max_late) {
    std::snprintf(text, sizeof text, "B was late %zu times, over --max-late %zu",
                  c.b_late.states.size(), *t.max_late);
    passed.push_back(text);
  }
  return passed;
}

}  // namespace compare
