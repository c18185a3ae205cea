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

std::optional<std::string> sequential_options_fault(bool testing, const sequential_settings& s) {
  if (testing) {
    std::optional<std::string> fault = settings_fault(s);
    if (fault) return "--sequential: " + *fault;
    return std::nullopt;
  }
  const sequential_settings unset;
  if (s.margin != unset.margin || s.alpha != unset.alpha || s.beta != unset.beta)
    return "--margin, --alpha and --beta are the settings of --sequential WHAT";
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

double sequential_test::mean() const {
  return count_ == 0 ? 0 : first_ + shifted_sum_ / double(count_);
}

double sequential_test::spread() const {
  double around_mean = 0;
  if (count_ > 1) {
    double n = double(count_);
    around_mean = std::max(0.0, shifted_squares_ - shifted_sum_ * shifted_sum_ / n);
  }
  // The seeds' variance widened by its own standard error, sqrt(2 / (n - 1))
  // of it for normal gains: a variance taken too small stretches the ratio
  // and decides too soon, one taken too large only takes more seeds, and
  // the estimate of a few seeds is often too small by that much.
  double dof = double(std::max<std::size_t>(count_, 2) - 1);
  double variance = around_mean / dof * (1 + std::sqrt(2 / dof));
  return std::max(std::sqrt(variance), s_.margin / 4);
}

// Wald's ratio: n * margin * (mean - margin / 2) / variance.
double sequential_test::line_at(double mean, double variance) const {
  return double(count_) * s_.margin * (mean - s_.margin / 2) / variance;
}

// Beyond both hypotheses the line grows only with the mean's distance, and
// a mean thousands of margins below 0 takes as many seeds as one just
// below it. There, the likeliest mean on the far side of the hypothesis
// it is farthest from gives the ratio (the square of that distance), and
// decides once it reaches the bound with ln(n) more: the more often the
// ratio is looked at, the more room chance has to reach a bound, and the
// simulation shows the error rates holding with that much and not with less.
verdict sequential_test::clear_beyond(double mean, double variance) const {
  double n = double(count_), m = s_.margin, room = std::log(n);
  if (mean > m && n * mean * mean / (2 * variance) >= upper_ + room) return verdict::for_b;
  if (mean < 0 && n * (m - mean) * (m - mean) / (2 * variance) >= -lower_ + room)
    return verdict::against_b;
  return verdict::open;
}

void sequential_test::add(double gain) {
  if (verdict_ != verdict::open) return;
  // Sums of the gains less the first: their spread stays exact whatever
  // their size.
  if (count_ == 0) first_ = gain;
  shifted_sum_ += gain - first_;
  shifted_squares_ += (gain - first_) * (gain - first_);
  ++count_;
  double variance = spread() * spread();
  ratio_ = line_at(mean(), variance);
  path_.push_back(ratio_);
  if (count_ < s_.min_seeds) return;
  if (verdict clear = clear_beyond(mean(), variance); clear != verdict::open)
    verdict_ = clear;
  else if (ratio_ >= upper_)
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
  // A mean beyond either hypothesis decides sooner, at the first count
  // where it would be clear at the same mean and spread.
  double distance = mean() > s_.margin ? mean() : mean() < 0 ? s_.margin - mean() : 0;
  double bound = mean() > s_.margin ? upper_ : -lower_;
  for (std::size_t n = count_ + 1; distance > 0 && n < count_ + more; ++n)
    if (double(n) * distance * distance / (2 * variance) >= bound + std::log(double(n))) {
      more = n - count_;
      break;
    }
  if (count_ + more < s_.min_seeds) more = s_.min_seeds - count_;
  return more;
}

}  // namespace paired
