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
  bool no_namespaces = false;    // play as if the machine allowed no network namespace
  std::vector<std::string> server_args;  // every other word, in order

  // A row of matches, each told in a line: --matches, or any --server.
  bool row() const { return matches.has_value() || !server.empty(); }
  int count() const { return matches.value_or(1); }
};

// The command line, or nothing after saying why not (on stderr); `help`
// when asked for.
std::optional<settings> parse_settings(int argc, char** argv, bool& help);

void print_usage(std::FILE* to);

}  // namespace runner
