/*
 * Sorts a match's steps into rows kept in full and coarse bands, and counts times into a
 * histogram. The constructor settles from the step count whether there is a bound and how wide a
 * band is; hold then takes the steps one by one, and holds_state and bands_json give their full
 * answer only after the last.
 */
#include "lib/match_report/page_bound.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace match_report {

using nlohmann::json;

// Rounded up to keep within PAGE_BANDS: 20001 steps give 21 a band, so at most 953 bands.
page_bound::page_bound(std::int64_t steps)
    : bounded_(steps > std::int64_t(PAGE_STEPS_MOST)),
      per_band_(std::max<std::int64_t>(1, (steps + std::int64_t(PAGE_BANDS) - 1) /
                                              std::int64_t(PAGE_BANDS))) {}

void page_bound::span::add(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return;
  least = any ? std::min(least, *v) : *v;
  most = any ? std::max(most, *v) : *v;
  any = true;
}

json page_bound::span::json_least() const { return any ? json(least) : json(); }
json page_bound::span::json_most() const { return any ? json(most) : json(); }

bool page_bound::hold(int index, bool matters, const std::optional<double>& over,
                      const std::optional<double>& decision, bool late) {
  // Held steps count too, so a band covers a fixed stretch of the match; a stretch whose steps are
  // all held gets no band.
  std::int64_t position = seen_++;
  if (!bounded_ || (matters && held_.size() < PAGE_STEPS_MOST)) {
    if (bounded_) held_.push_back(index);
    return true;
  }
  std::int64_t at = position / per_band_;
  if (at != band_at_) {
    bands_.emplace_back();
    bands_.back().from = index;
    band_at_ = at;
  }
  band& b = bands_.back();
  b.to = index;
  ++b.steps;
  b.late += late;
  b.over.add(over);
  b.decision.add(decision);
  return false;
}

// The binary search relies on hold having been given rising indexes.
bool page_bound::holds_state(int index) const {
  return !bounded_ || std::binary_search(held_.begin(), held_.end(), index);
}

json page_bound::bands_json() const {
  json out = json::array();
  for (const band& b : bands_)
    out.push_back({b.from, b.to, b.steps, b.late, b.over.json_least(), b.over.json_most(),
                   b.decision.json_least(), b.decision.json_most()});
  return out;
}

json page_bound::histogram_json(const std::vector<double>& ms) {
  constexpr double DRAWN_LIMIT_MS = 600000;
  auto drawn = [&](double v) { return std::clamp(v, -DRAWN_LIMIT_MS, DRAWN_LIMIT_MS); };
  std::vector<double> finite;
  std::copy_if(ms.begin(), ms.end(), std::back_inserter(finite), [](double v) { return std::isfinite(v); });
  if (finite.empty()) return nullptr;
  auto [least, most] = std::minmax_element(finite.begin(), finite.end());
  // Equal times would make the bins zero wide, so the range is then 1 ms.
  double lo = drawn(*least), hi = drawn(*most) > lo ? drawn(*most) : lo + 1;
  double width = (hi - lo) / double(HISTOGRAM_BINS);
  std::vector<std::size_t> counts(HISTOGRAM_BINS, 0);
  for (double v : finite) {
    double bin = std::floor((drawn(v) - lo) / width);
    // The greatest time lands on the upper edge, bin 60, and is counted in bin 59.
    ++counts[std::size_t(std::clamp(bin, 0.0, double(HISTOGRAM_BINS - 1)))];
  }
  return {{"lo", lo}, {"hi", hi}, {"counts", counts}};
}

}  // namespace match_report
