// A paired series: two players (A and B) on the same seeds, a few numbers
// of each seed's pair, and the sequential test's path when one was run.
// match-runner --compare writes it (DIR/series.json beside the
// recordings); the series page is made of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/paired/sequential_test.h"
#include "lib/transcript/lines.h"

namespace series {

// What the total keeps of one seed's pair: a few numbers, not the runs.
struct seed_pair {
  std::uint32_t seed = 0;
  bool compared = false;
  std::string line;  // "3 of 20 steps differ, ...", or "not compared: why"
  std::size_t states = 0, differing = 0;
  std::optional<double> decision_b_less_a;  // B's median decision time less A's, ms
  std::optional<double> a_decision_p99, b_decision_p99;  // ms
  std::size_t a_late = 0, b_late = 0;
  std::optional<double> a_score, b_score;  // the match's outcome, where the server told it
  std::string a_page, b_page;              // each match's page, relative to the series page
  // "outcome: A score 12, win; B score 30, win; B - A 18" when either
  // match has an outcome beside its recording; "" when neither has.
  std::string outcome_line;
};

// One seed's two recordings (A's, and B's of the same seed) compared as
// match-compare compares them, with each match's outcome from the file
// beside its recording; a pair not compared says why in its line.
seed_pair compare_pair(std::uint32_t seed, const std::string& recording,
                       const std::string& other_recording);

// The 99th percentile of the decision times a recording tells (ms); none
// when it cannot be read or tells none.
std::optional<double> decision_p99_of(const std::string& recording);

// The sequential test's path: its ratio after each seed it took.
struct test_path {
  std::string what, verdict;
  double margin = 0, alpha = 0, beta = 0, lower = 0, upper = 0;
  std::vector<std::uint32_t> seeds;
  std::vector<double> ratios;
};

struct paired_series {
  std::vector<seed_pair> pairs;  // by seed
  std::optional<test_path> test;
};

// The figures over the seeds compared, paired by seed (each seed once, 95 %
// intervals by bootstrap over the seeds), a row each: {"differing steps",
// "mean 3.000 (95 % 2.133 to 3.800) a seed, 45 of 750 steps in all"}, ...
// None when no pair was compared.
struct figure_row {
  std::string label, text;
  std::size_t seeds;  // compared
};
std::vector<figure_row> paired_figures(const std::vector<seed_pair>& pairs);

// What the sequential test may judge B on (--sequential WHAT).
inline constexpr const char* TEST_FIGURES[] = {"outcome", "late", "decision"};
bool is_test_figure(std::string_view what);

// A seed's gain of B's on `what` ("outcome": B's score less A's; "late": A's
// late steps less B's; "decision": A's median decision time less B's, ms),
// signed so that more is better for B; none when the pair does not tell it.
std::optional<double> gain_of(const std::string& what, const seed_pair& p);

// The sequential test run over the pairs in seed order (as the runner runs
// it), for a series played in parts: its path, and while it is open the
// seeds a decision is still expected to take.
struct test_over_pairs {
  test_path path;
  bool open = true;
  std::size_t more_seeds = 0;
  std::size_t not_taken = 0;
};
test_over_pairs run_test(const std::vector<seed_pair>& by_seed, const std::string& what,
                         const paired::sequential_settings& settings);

transcript::line paired_series_json(const paired_series& s);
// The series its JSON holds; nothing, with `why` set, when it holds none.
std::optional<paired_series> paired_series_of(const transcript::line& j, std::string& why);

}  // namespace series
