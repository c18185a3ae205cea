// --sequential WHAT: the sequential test of whether B (the agent --compare
// names) is better than A, fed each seed's pair as it is compared, in seed
// order whichever pair ended first (an order that cannot depend on how the
// pairs went, as the test's error rates need), and told in a line a seed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/paired/sequential_test.h"
#include "programs/match-runner/compared.h"
#include "programs/match-runner/settings.h"

namespace runner {

// The exit statuses of a row under --sequential, when every match kept to
// the protocol.
inline constexpr int DECIDED_FOR_B = 0, DECIDED_AGAINST_B = 3, NOT_DECIDED = 4;

class sequential_run {
 public:
  explicit sequential_run(const settings& s);

  // The next seed's pair, in seed order: "sequential, seed 7: gain +2,
  // ratio 1.204 (bounds -2.944 and 2.944), 7 seeds", or why it was not taken.
  std::string take(const seed_pair& p);

  bool decided() const { return test_.state() != paired::verdict::open; }
  // The test's last lines once the row is over: its decision, the seeds it
  // took, the estimate with its interval, and what more a decision would take.
  std::string result_lines(bool every_seed_played) const;
  int status() const;
  const paired::sequential_test& test() const { return test_; }
  // The test's path, for the series page and its JSON.
  series::test_path path(bool every_seed_played) const;

 private:
  // ", the mean gain -2011.1 far beyond either hypothesis" when that, not
  // the ratio, decided.
  std::string beyond_words() const;
  std::string what_;
  paired::sequential_test test_;
  std::vector<double> gains_;
  std::vector<std::uint32_t> seeds_;  // taken, in order
  std::size_t skipped_ = 0;
};

}  // namespace runner
