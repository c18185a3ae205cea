// Matches played one after another against the same agent (tools/play.sh
// --matches): each told in one line, and all of them taken together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/transcript/lines.h"

namespace series {

// One match, as the sparring server summed it up (its --summary-json) and
// as the agent told it: the "timeout" lines it printed are its late steps.
struct match_figures {
  std::uint32_t seed = 0;
  transcript::line options;
  int states_sent = 0;
  int steps_answered = 0;
  int late_steps = 0;
  int violations = 0;
  bool went_quiet = false;
  std::vector<double> overshoot_ms;  // every answered step's time over the deadline

  bool kept_protocol() const { return violations == 0 && !went_quiet; }
};

// The match that `summary_path` sums up, or nothing, with `why` set, when
// the file is no sparring server's summary.
std::optional<match_figures> read_match(const std::string& summary_path, int late_steps,
                                        std::string& why);

// "seed 5: 20 states, 0 late steps, 0 violations, latency over 40 ms p50 ... p99 ..."
std::string match_line(const match_figures& m);

// The combined lines: all steps together, the worst match, the result.
void print_total(const std::vector<match_figures>& all);
transcript::line total_json(const std::vector<match_figures>& all);

}  // namespace series
