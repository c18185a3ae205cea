// match-runner's command line: its own options, and every other word for
// the sparring server.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lib/paired/sequential_test.h"

namespace runner {

struct settings {
  std::string agent;         // "": the agent of the build the runner is in
  std::string record;        // a file for one match, a folder for a row
  std::string report;        // a match's page: from its recording when recorded
  std::string summary_json;  // a row's figures (one match: the server's own)
  std::string server;        // a server of the player's own, as 'CMD ARGS'
  std::string compare;       // another agent, played on the same seeds and compared
  // With --compare: the figure the sequential test judges B on ("outcome",
  // "late" or "decision"), "" for none; and the test's settings, whose
  // max_seeds is --matches.
  std::string sequential;
  paired::sequential_settings test{0, 0.05, 0.05, 10, 0};
  std::optional<int> matches;
  std::optional<std::uint32_t> seed;
  int jobs = 1;
  double listen_timeout_s = 10;  // how long a server of one's own may take to listen
  // How long a match may take before it is stopped: by default 600 s
  // against a server of one's own; the sparring server ends its own.
  std::optional<double> time_limit_s;
  double grace_s = 5;            // how long a server of one's own may stay after its match
  bool server_running = false;   // play whatever already listens on 127.0.0.1:8888
  bool no_namespaces = false;    // play as if the machine allowed no network namespace
  std::vector<std::string> server_args;  // every other word, in order

  // A row of matches, each told in a line: --matches, or any server but
  // the sparring server.
  bool row() const { return matches.has_value() || own_server(); }
  int count() const { return matches.value_or(1); }
  // A server other than the sparring server: one the runner starts, or one
  // that already runs.
  bool own_server() const { return !server.empty() || server_running; }
  // Whether each match's seed reaches the server: the sparring server's
  // --seed, or {seed} in the command of one's own.
  bool seed_reaches_server() const {
    return !server_running && (server.empty() || server.find("{seed}") != std::string::npos);
  }
  // Whether the server is asked for each match's outcome: any started server
  // of one's own, and the sparring server with an objective.
  bool outcome_asked() const;
  // One match, without --matches, against a server of one's own: --record
  // and --report each name one file, as for one match of the sparring server.
  bool one_file() const { return !matches && own_server(); }
};

// The command line, or nothing after saying why not (on stderr); `help`
// when asked for.
std::optional<settings> parse_settings(int argc, char** argv, bool& help);

void print_usage(std::FILE* to);

}  // namespace runner
