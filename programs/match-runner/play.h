// One match: a server started, the agent started once the server is ready,
// both watched to their end.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/outcome/outcome.h"

namespace runner {

struct match_plan {
  std::vector<std::string> server;  // its command line; empty: one already runs
  std::vector<std::pair<std::string, std::string>> server_environment;  // set for it
  // A server of the player's own: the agent starts once it listens, which it
  // must within listen_timeout_s. The sparring server is given a moment to
  // refuse its command line or its port, as some of its faults listen late.
  bool own_server = false;
  double listen_timeout_s = 10;
  std::vector<std::string> agent;  // the agent's command line, or its recorder's
  std::string server_output;       // a file for the server's output, or "" for ours
  std::string agent_output, agent_errors;  // files
  // Once the agent's side of the match is over, how long a server of one's
  // own may take to exit before it is stopped; and how long a whole match
  // may take before both are stopped.
  double grace_s = 5, time_limit_s = 600;  // (1e9: none)
  // Where the server's outcome is read: its outcome file when it names one
  // (outcome_file, given in {outcome}), else its output's outcome line;
  // nothing read when not asked.
  bool outcome_asked = false;
  std::string outcome_file;
  // Everything the match starts held in a PID namespace of its own, where
  // the machine allows one (contain.h).
  bool own_processes = true;
};

struct match_outcome {
  int server_status = -1;  // -1: it was stopped, or never started
  int agent_status = -1;   // -1: it was stopped, or never started
  bool agent_started = false;
  // The agent exited while the server still waited for it: it never
  // connected, and the server was stopped.
  bool agent_left_early = false;
  bool agent_stuck = false;  // still running 5 s after the match: stopped
  // A server of one's own that never listened or exited first, in words
  // ("exited with status 3 before it listened"); the match was not played.
  std::string server_trouble;
  std::string not_started;  // a program that could not be started, and why
  bool stopped = false;     // by a signal: nothing more is told of it
  // Still running `grace_s` after the agent's side of the match was over:
  // stopped, a fact of the match rather than a failure.
  bool server_lingered = false;
  bool past_time_limit = false;  // the server and the agent were then stopped
  int leftovers = 0;             // processes the match left running, stopped after it
  std::optional<outcome::match_outcome> reported;  // when asked
};

match_outcome play_match(const match_plan& plan);

// From now on SIGINT, SIGTERM and SIGHUP stop the run instead of ending the
// process at once: a match in play stops its server and agent (and counts
// as not played), no other begins, and the scratch files are removed.
void stop_on_signals();
// The signal that stopped the run, or 0.
int stop_signal();

}  // namespace runner
