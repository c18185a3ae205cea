// Matches played against the same agent (tools/play.sh --matches, or the
// tasks of a job array): each told in one line, and all of them taken
// together.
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

// A summary file as JSON: nothing, with `why` set, when it cannot be read
// or holds no JSON object.
std::optional<transcript::line> read_summary(const std::string& path, std::string& why);

// Whether a summary is a series' (the total's own --summary-json) rather
// than one match's (the sparring server's).
bool is_series(const transcript::line& summary);

// The match a sparring server's summary sums up, or nothing, with `why`
// set, when it is none.
std::optional<match_figures> match_of(const transcript::line& summary, int late_steps,
                                      std::string& why);

// Every match of a series' summary, in its order, or nothing, with `why`
// set, when it is none.
std::optional<std::vector<match_figures>> matches_of(const transcript::line& summary,
                                                     std::string& why);

// "seed 5: 20 states, 0 late steps, 0 violations, latency over 40 ms p50 ... p99 ..."
std::string match_line(const match_figures& m);

// The combined lines: all steps together, the worst match, the seeds
// missing from the series (when any), the result.
void print_total(const std::vector<match_figures>& all,
                 const std::vector<std::uint32_t>& missing = {});
// With `missing` when the series' seeds are known.
transcript::line total_json(const std::vector<match_figures>& all,
                            const std::vector<std::uint32_t>* missing = nullptr);

}  // namespace series
