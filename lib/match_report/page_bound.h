// How much of a long match a page holds. A page of every step of a million
// would be hundreds of megabytes that a browser takes half a minute to read,
// if it reads it at all. Past PAGE_STEPS_MOST steps, the page holds in full
// only the steps that matter (late, out of range, over the deadline or out
// of range in the replay, with a cause or a throw, or with a text note),
// the first PAGE_STEPS_MOST of them, with their states; every other step
// goes into one of at most PAGE_BANDS bands, each the span of its steps'
// times, and the histogram is counted here from every step. The page says
// so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace match_report {

inline constexpr std::size_t PAGE_STEPS_MOST = 20000;
inline constexpr std::size_t PAGE_BANDS = 1000;
inline constexpr std::size_t HISTOGRAM_BINS = 60;

class page_bound {
 public:
  explicit page_bound(std::int64_t steps);

  bool bounded() const { return bounded_; }
  // Whether the step's row goes into the page: every step within the
  // bound; past it, one that matters while fewer than PAGE_STEPS_MOST are
  // held. A step not held is added to its band. Steps come in order.
  bool hold(int index, bool matters, const std::optional<double>& over,
            const std::optional<double>& decision, bool late);
  // Whether the state's row goes into the page: its step's is held.
  bool holds_state(int index) const;

  std::size_t held() const { return held_.size(); }
  nlohmann::json bands_json() const;
  // The times' histogram, as the page draws it: HISTOGRAM_BINS counts from
  // the least time to the most, each time drawn at most ten minutes either
  // way (as the page draws them); null without times.
  static nlohmann::json histogram_json(const std::vector<double>& ms);

 private:
  struct span {
    double least = 0, most = 0;
    bool any = false;
    void add(const std::optional<double>& v);
    nlohmann::json json_least() const;
    nlohmann::json json_most() const;
  };
  struct band {
    int from = 0, to = 0;
    std::size_t steps = 0, late = 0;
    span over, decision;
  };

  bool bounded_;
  std::int64_t per_band_;
  std::int64_t seen_ = 0;
  std::vector<int> held_;  // rising
  std::vector<band> bands_;
  std::int64_t band_at_ = -1;  // the band bands_.back() is
};

}  // namespace match_report
