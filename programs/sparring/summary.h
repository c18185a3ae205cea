// What a match showed about the agent, and how it is told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/sparring_options/options.h"

namespace sparring {

struct match_summary {
  int states_sent = 0;   // whole states the server waited to see answered
  int fault_states = 0;  // states a fault mode sent: cut, lying or left unread
  int steps_answered = 0;
  // (4, 0), whether the player chose it or the agent sent it for a late
  // decision: only the agent itself knows which ("timeout" on its output).
  int default_steps = 0;
  std::vector<double> overshoot_ms;  // per step: latency minus 40 ms
  std::vector<std::string> violations;
  bool went_quiet = false;  // nothing came for --step-timeout when a step was due
  std::string agent_ending;  // what the agent did last, in words
  std::string setup_error;   // the match could not be played at all
  bool no_agent = false;     // none connected within --accept-timeout
  // With --objective toy, once an agent connected: its steps' made-up worth.
  std::optional<std::int64_t> toy_score;

  bool kept_protocol() const { return violations.empty() && !went_quiet; }
};

// The summary's last word on the match.
const char* result_text(const match_summary& r);

void print_summary(const options& o, const match_summary& r);
// The summary's figures, the seed and the options as one JSON object.
transcript::line summary_json(const options& o, const match_summary& r);

// The one line a terminal shows while a match runs; nothing on a pipe.
class progress_line {
 public:
  explicit progress_line(int steps);
  void update(const match_summary& r);
  void clear();

 private:
  bool on_terminal_;
  int steps_;
  double last_shown_ = -1;
};

}  // namespace sparring
