/*
 * Works out how a set of matches fills a series' seeds: puts the matches in order, finds a seed
 * held twice, lists the seeds not held, and writes seeds as runs. Ordering and gaps go by unsigned
 * distance from the range's first seed, so a range that passes 4294967295 still comes out in
 * series order.
 */
#include "lib/series/seed_range.h"

#include <algorithm>

namespace series {

bool put_in_order(const seed_range& range, std::vector<match_figures>& all, std::string& why) {
  for (const match_figures& m : all) {
    if (!range.holds(m.seed)) {
      why = "seed " + std::to_string(m.seed) + " is not one of the series' seeds, " +
            std::to_string(range.first) + " to " +
            std::to_string(std::uint32_t(range.first + range.count - 1));
      return false;
    }
  }
  // By offset, not by seed: from first 4294967294 the order is 4294967294, 4294967295, 0. The
  // check above comes first, so a refused `all` is left unmoved.
  std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    return range.offset(a.seed) < range.offset(b.seed);
  });
  return true;
}

std::optional<std::uint32_t> seed_twice(const std::vector<match_figures>& all) {
  std::vector<std::uint32_t> seeds;
  for (const match_figures& m : all) seeds.push_back(m.seed);
  std::sort(seeds.begin(), seeds.end());
  auto twice = std::adjacent_find(seeds.begin(), seeds.end());
  if (twice == seeds.end()) return std::nullopt;
  return *twice;
}

std::vector<std::uint32_t> missing_seeds(const seed_range& range,
                                         const std::vector<match_figures>& all) {
  std::vector<bool> held(range.count, false);
  for (const match_figures& m : all)
    if (range.holds(m.seed)) held[range.offset(m.seed)] = true;
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < range.count; ++i)
    if (!held[i]) out.push_back(range.first + i);
  return out;
}

std::string seed_runs(const std::vector<std::uint32_t>& seeds) {
  std::string out;
  for (std::size_t i = 0; i < seeds.size();) {
    std::size_t end = i + 1;
    while (end < seeds.size() && seeds[end] == std::uint32_t(seeds[end - 1] + 1)) ++end;
    if (!out.empty()) out += ", ";
    out += std::to_string(seeds[i]);
    if (end - i > 1) out += "-" + std::to_string(seeds[end - 1]);
    i = end;
  }
  return out;
}

}  // namespace series
