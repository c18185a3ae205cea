// Matches played against the same agent (a row of them, or the tasks of a
// job array): each told in one line, and all of them taken together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/outcome/outcome.h"
#include "lib/transcript/lines.h"

namespace series {

// A late step as its match's recording tells it: its index, and why (one of
// the recording's causes, or "" where its times cannot tell).
struct recorded_late_step {
  int index = 0;
  std::string cause;
};

// One match, as the sparring server summed it up (its --summary-json) and
// as the agent told it: the "timeout" lines it printed are its late steps.
// A match against a server of the player's own is told by its recording
// alone: nothing checked the protocol, and it went well when the server and
// the agent both exited with status 0.
struct match_figures {
  std::uint32_t seed = 0;
  // Said after the seed in its line ("seed 3 (not given to the server): ..."),
  // when the seed is only the runner's count of the match.
  std::string seed_note;
  transcript::line options;
  int states_sent = 0;
  int steps_answered = 0;
  int late_steps = 0;
  int violations = 0;
  bool went_quiet = false;
  std::vector<double> overshoot_ms;  // every answered step's time over the deadline
  std::optional<std::vector<recorded_late_step>> recorded_late;  // when recorded
  bool checked = true;                // played against the sparring server
  bool exited_cleanly = true;         // against another: both exit statuses 0
  // The exit statuses of its server and its agent, where the runner that
  // played it told them.
  std::optional<int> server_status, agent_status;
  // What the server reported of the match (a score, win, draw or loss), or
  // why it reported none; nothing where no outcome was asked of it.
  std::optional<outcome::match_outcome> outcome;
  // The 99th percentile of the player's decision time (ms), where the
  // match was recorded and its recording tells decision times.
  std::optional<double> decision_p99_ms;

  bool kept_protocol() const {
    return checked ? violations == 0 && !went_quiet : exited_cleanly;
  }
};

// The match that `summary_path` sums up, or nothing, with `why` set, when
// the file is no sparring server's summary.
std::optional<match_figures> read_match(const std::string& summary_path, int late_steps,
                                        std::string& why);

// Every match of a series' summary (a total's own --summary-json, which
// match-runner's is too), in its order, or nothing, with `why` set, when the
// file is none.
std::optional<std::vector<match_figures>> read_series(const std::string& summary_path,
                                                      std::string& why);

// "seed 5: 20 states, 0 late steps, 0 violations, latency over 40 ms p50 ... p99 ...";
// recorded, "2 late steps (3 off_cpu, 17 overran)"; unchecked, no violations.
std::string match_line(const match_figures& m);

// The combined lines: all steps together, the worst match, the outcomes
// (their tally, when any match has one), the seeds missing from the series
// (when any; `all` may then be empty), the result.
void print_total(const std::vector<match_figures>& all,
                 const std::vector<std::uint32_t>& missing = {});
// With "missing_seeds" when `missing` is given (the series' seeds are known);
// with "outcome", the tally, and each match's "outcome", when any has one.
transcript::line total_json(const std::vector<match_figures>& all,
                            const std::vector<std::uint32_t>* missing = nullptr);

}  // namespace series
