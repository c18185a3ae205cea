// Two runs of players over the same states, side by side: which states got
// another step, which of them are only noise, how the times moved, the late
// steps, the offers and the notes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "lib/match_compare/run.h"
#include "lib/match_compare/statistics.h"

namespace compare {

// A state both runs hold, each run's account of it.
struct state_pair {
  const state_run* a;
  const state_run* b;
};

struct step_change {
  int index;
  std::optional<step_pair> a, b;
  bool stable;  // the baseline (or the repeats) gave A's player one step here
};

struct time_figures {
  percentiles a, b;
  difference b_less_a;  // over the states both have a time for
  std::size_t paired = 0;
  // With a baseline: C less A on the states all three timed, the shift
  // between two runs of A's player; and B - A's intervals widened by it,
  // so that they hold from one run to the next (see ACROSS_RUNS_T).
  std::optional<difference> c_less_a, across_runs;
  // The intervals a threshold judges by: across runs when there are.
  const difference& judged() const { return across_runs ? *across_runs : b_less_a; }
};

// A run's shift (its median a little above or below another run's of the
// same player, as the machine was busier or quieter) moves every state's
// time at once, which resampling the states cannot see. The baseline's
// difference from A is one sample of it, so B - A is judged as a t
// interval of one degree of freedom: the estimate +- 12.706 times |C - A|
// (95 %, two-sided), never narrower than the interval over the states.
inline constexpr double ACROSS_RUNS_T = 12.706;

// The states by their triple count, the size of a state that a player's
// time most often grows with: a band from `least` up to the next band's.
inline constexpr std::uint32_t SIZE_BANDS[] = {0, 100, 500, 1500};

struct band_figures {
  std::uint32_t least = 0;
  std::optional<std::uint32_t> below;  // none for the last band
  std::size_t states = 0;
  time_figures decision, headroom;
};

struct late_figures {
  std::vector<int> states;                // by index
  std::map<std::string, int> by_cause;    // "not known" when the run does not say
};

struct note_figures {
  std::string name;
  std::size_t a_count = 0, b_count = 0;  // states that noted it
  double a_mean = 0, a_median = 0, b_mean = 0, b_median = 0;
  struct change {
    int index;
    double a, b;
  };
  std::vector<change> most_changed;  // the largest |b - a| first
};

struct text_figures {
  std::string name;
  std::vector<int> changed;  // states whose text differs, or is in one run only
};

// Where the comparison learnt which states are unstable.
struct noise_source {
  bool baseline = false;     // a baseline run was given
  bool repeats = false;      // a run's repeated steps were used
  std::size_t baseline_missing = 0;  // compared states the baseline does not hold
};

struct comparison {
  const run* a = nullptr;
  const run* b = nullptr;
  const run* baseline = nullptr;
  std::vector<state_pair> states;  // both hold them, by index
  // Runs whose states carry no digest, so that their being the same states
  // is taken on trust.
  std::vector<const run*> undigested;
  noise_source noise;
  std::set<int> unstable;
  std::vector<step_change> differing;  // by index
  std::size_t differing_stable = 0, differing_unstable = 0;
  time_figures decision, headroom;
  // By triple count, where either run has the counts (a recording): the
  // bands that hold states.
  std::vector<band_figures> bands;
  late_figures a_late, b_late;
  std::vector<int> late_in_a_only, late_in_b_only;
  int a_offered = 0, b_offered = 0;  // steps that went out as an offer
  std::int64_t a_offers = 0, b_offers = 0;  // calls of view.offer: a sum of ints, of any size
  std::vector<note_figures> notes;
  std::vector<text_figures> texts;

  bool tells_noise() const { return noise.baseline || noise.repeats; }
};

// Why two runs cannot be compared: they are runs of other states, which the
// first state whose digests differ shows.
struct refusal {
  std::string what;
};

// A run's load a core, the mean of its start's and its end's (either, when
// it tells one); none when it tells neither.
std::optional<double> load_per_core(const run& r);
// Runs made under clearly different loads: a quarter of a core's load or
// more apart, the busier at least half as busy again. (One match alone
// against one among eight at once on 15 cores is 0.1 against 1.)
bool clearly_different_loads(const run& a, const run& b);

// "1500 or more triples", "100 to 499 triples"
std::string band_words(const band_figures& b);

// States named under each note, largest change first.
inline constexpr std::size_t MOST_CHANGED_SHOWN = 5;

std::variant<comparison, refusal> compare_runs(const run& a, const run& b, const run* baseline);

struct thresholds {
  std::optional<std::size_t> max_differing;  // stable states that differ
  std::optional<double> max_slower_ms;       // by the median interval's low end
  std::optional<double> max_slower_p99_ms;   // by the p99 interval's low end
  // The time thresholds judge each band of sizes as well as all states.
  bool by_size = false;
  std::optional<std::size_t> max_late;       // B's late steps
};

// Each threshold the comparison passes, in words ("52 stable states differ,
// over --max-differing 10"); none: the exit status is 0.
std::vector<std::string> thresholds_passed(const comparison& c, const thresholds& t);

}  // namespace compare
