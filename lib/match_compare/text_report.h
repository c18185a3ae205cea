// A comparison as the text match-compare prints: one figure a row, its
// label in a column of its own, like the replay's summary.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "lib/match_compare/comparison.h"

namespace compare {

// States named under a count, then "and N more".
inline constexpr std::size_t LISTED_SHOWN = 20;

void print_comparison(std::FILE* to, const comparison& c,
                      const std::vector<std::string>& passed);

// "a.jsonl (recording, player agent, 200 states)"
std::string run_words(const run& r);

// The last line's text, after "result: ".
std::string result_words(const comparison& c, const std::vector<std::string>& passed);

// "+5.002 ms (95 % 4.998 to 5.010)"
std::string interval_words(const interval& i);

// One line for a pair of runs among many (a row of matches played by two
// agents): "12 of 200 steps differ, decision time B - A median +0.512 ms
// (95 % 0.402 to 0.611), late A 0, B 1".
std::string summary_words(const comparison& c);

// The same over several comparisons taken together, their states pooled.
std::string pooled_words(const std::vector<const comparison*>& all);

// "2, 1": a step as both runs' rows show it; "none" when the run has none.
std::string step_words(const std::optional<step_pair>& step);

}  // namespace compare
