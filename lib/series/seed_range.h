// The seeds a series is made of: `count` of them from `first` on, one after
// another, counted as the runner counts them (past 4294967295 comes 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/series/series.h"

namespace series {

struct seed_range {
  std::uint32_t first = 0;
  std::uint32_t count = 0;

  // How far into the series a seed is (unsigned, so that it wraps as the
  // seeds do); count or more for a seed outside it.
  std::uint32_t offset(std::uint32_t seed) const { return seed - first; }
  bool holds(std::uint32_t seed) const { return offset(seed) < count; }
};

// `all` put in the series' order; false, with `why` set, when a match is
// outside the range.
bool put_in_order(const seed_range& range, std::vector<match_figures>& all, std::string& why);

// A seed that two matches of `all` have (summed twice), if any.
std::optional<std::uint32_t> seed_twice(const std::vector<match_figures>& all);

// The seeds of the range that no match of `all` has, in order.
std::vector<std::uint32_t> missing_seeds(const seed_range& range,
                                         const std::vector<match_figures>& all);

// "104-105, 110": seeds one after another as one run.
std::string seed_runs(const std::vector<std::uint32_t>& seeds);

}  // namespace series
