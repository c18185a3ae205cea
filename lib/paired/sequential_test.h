// A sequential test of whether B is better than A, seed by seed: Wald's
// probability ratio test on the mean of the paired per-seed gain (B's
// figure against A's on the same seed, signed so that more is better for
// B). The user states the smallest gain worth knowing (the margin) and two
// error rates:
//   alpha: the chance of deciding for B when B gains nothing (mean 0),
//   beta:  the chance of deciding against B when B gains the margin.
// Each seed adds to the log-likelihood ratio of "the mean gain is the
// margin" against "it is 0", the gains taken as normal with the spread of
// the seeds so far; the test decides for B once the ratio reaches
// ln((1 - beta) / alpha), against once it falls to ln(beta / (1 - alpha)).
// Between the two hypotheses (a gain of half the margin, say) it still
// stops, either way. The spread is the seeds' own widened by its standard
// error (a spread taken too small decides too soon; by simulation, the
// error rates hold with it widened and not without), no smaller than a
// quarter of the margin, and no decision is taken before `min_seeds`. A
// mean gain far beyond either hypothesis (B thousands of points worse,
// with a margin of 5) decides as soon as it is clear, not only at the
// pace of Wald's line (see clear_beyond). The unit tests simulate
// thousands of streams to show the rates. Seeds must be
// added in an order that does not depend on their gains (the runner adds
// them by seed, whichever finished first), or the rates no longer hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace paired {

struct sequential_settings {
  double margin = 0;         // > 0, in the gain's own unit
  double alpha = 0.05;       // in (0, 0.5)
  double beta = 0.05;        // in (0, 0.5)
  std::size_t min_seeds = 10;
  std::size_t max_seeds = 0;  // 0: no limit
};

// Why the settings cannot make a test, in words; none when they can.
std::optional<std::string> settings_fault(const sequential_settings& s);

// Why the settings a tool's --margin, --alpha and --beta gave are refused,
// as every tool that takes --sequential WHAT says it; none when they are
// not. Without the test (`testing` false) they must be left as they are by
// default; with it they must make one (settings_fault).
std::optional<std::string> sequential_options_fault(bool testing, const sequential_settings& s);

enum class verdict { open, for_b, against_b, out_of_seeds };

// "decided for B", "decided against B", "not decided yet", "not decided
// within the seeds allowed".
const char* verdict_words(verdict v);

class sequential_test {
 public:
  explicit sequential_test(const sequential_settings& s);

  // The next seed's gain. Once decided, further seeds change nothing.
  void add(double gain);

  verdict state() const { return verdict_; }
  std::size_t seeds() const { return count_; }  // taken into the test
  double ratio() const { return ratio_; }       // the log-likelihood ratio
  double upper() const { return upper_; }       // decides for B
  double lower() const { return lower_; }       // decides against B
  double mean() const;                          // the gains' mean
  double spread() const;                        // their standard deviation, as used
  // The ratio after each seed taken, for a page's path to the bounds.
  const std::vector<double>& path() const { return path_; }
  // While open: the seeds a decision is still expected to take, from the
  // seeds so far (their mean gain and spread, as a random walk from the
  // ratio to either bound); 0 when decided.
  std::size_t more_seeds() const;
  const sequential_settings& settings() const { return s_; }

 private:
  double line_at(double mean, double variance) const;
  verdict clear_beyond(double mean, double variance) const;
  sequential_settings s_;
  double upper_, lower_;
  std::size_t count_ = 0;
  double first_ = 0;  // the first gain
  double shifted_sum_ = 0, shifted_squares_ = 0;  // of the gains less the first
  double ratio_ = 0;
  std::vector<double> path_;
  verdict verdict_ = verdict::open;
};

}  // namespace paired
