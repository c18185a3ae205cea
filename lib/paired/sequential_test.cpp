#include "lib/paired/sequential_test.h"

#include <algorithm>
#include <cmath>

namespace paired {

std::optional<std::string> settings_fault(const sequential_settings& s) {
  if (!(s.margin > 0) || !std::isfinite(s.margin)) return "the margin must be a number above 0";
  for (double rate : {s.alpha, s.beta})
    if (!(rate > 0 && rate < 0.5)) return "an error rate must be above 0 and below 0.5";
  if (s.min_seeds < 3) return "the test takes at least 3 seeds";
  if (s.max_seeds != 0 && s.max_seeds < s.min_seeds)
    return "the seeds allowed are fewer than the test's least (" + std::to_string(s.min_seeds) + ")";
  return std::nullopt;
}

const char* verdict_words(verdict v) {
  switch (v) {
    case verdict::for_b: return "decided for B";
    case verdict::against_b: return "decided against B";
    case verdict::out_of_seeds: return "not decided within the seeds allowed";
    case verdict::open: break;
  }
  return "not decided yet";
}

sequential_test::sequential_test(const sequential_settings& s)
    : s_(s),
      upper_(std::log((1 - s.beta) / s.alpha)),
      lower_(std::log(s.beta / (1 - s.alpha))) {}

double sequential_test::mean() const { return count_ == 0 ? 0 : sum_ / double(count_); }

double sequential_test::spread() const {
  // Over n - 2 (and at least 1): a little wider than the seeds' own, as
  // the spread of a few seeds is more often too small than too large, and
  // too small a spread decides too soon.
  double second = around_middle_ / double(std::max<std::size_t>(count_, 3) - 2);
  return std::max(std::sqrt(second), s_.margin / 4);
}

void sequential_test::add(double gain) {
  if (verdict_ != verdict::open) return;
  sum_ += gain;
  around_middle_ += (gain - s_.margin / 2) * (gain - s_.margin / 2);
  ++count_;
  double variance = spread() * spread();
  ratio_ = s_.margin / variance * (sum_ - double(count_) * s_.margin / 2);
  path_.push_back(ratio_);
  if (count_ < s_.min_seeds) return;
  if (ratio_ >= upper_)
    verdict_ = verdict::for_b;
  else if (ratio_ <= lower_)
    verdict_ = verdict::against_b;
  else if (s_.max_seeds != 0 && count_ >= s_.max_seeds)
    verdict_ = verdict::out_of_seeds;
}

std::size_t sequential_test::more_seeds() const {
  if (verdict_ != verdict::open) return 0;
  // Each seed moves the ratio by margin / variance * (gain - margin / 2):
  // a walk of drift m and variance v a step. Its expected steps from x to
  // leave (lower, upper), as for Brownian motion.
  double variance = spread() * spread();
  double m = s_.margin / variance * (mean() - s_.margin / 2);
  double v = s_.margin * s_.margin / variance;
  double x = ratio_, steps;
  if (std::fabs(m) * (upper_ - lower_) < 1e-6 * v) {
    steps = (upper_ - x) * (x - lower_) / v;
  } else {
    double k = 2 * m / v;
    // The chance of reaching the upper bound first, written so that no
    // exponential grows: (1 - e^-k(x-L)) / (1 - e^-k(U-L)).
    double reach_upper =
        k > 0 ? std::expm1(-k * (x - lower_)) / std::expm1(-k * (upper_ - lower_))
              : (std::exp(k * (upper_ - lower_)) - std::exp(k * (upper_ - x))) /
                    std::expm1(k * (upper_ - lower_));
    steps = (reach_upper * (upper_ - x) + (1 - reach_upper) * (lower_ - x)) / m;
  }
  std::size_t more = std::size_t(std::ceil(std::max(steps, 1.0)));
  if (count_ + more < s_.min_seeds) more = s_.min_seeds - count_;
  return more;
}

}  // namespace paired
