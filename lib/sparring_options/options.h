// The sparring server's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/transcript/lines.h"

namespace sparring {

// What each fault does is said once, in the table that --help prints.
enum class fault {
  none,
  grids_cut,
  state_cut,
  grids_end,
  negative_count,
  huge_count,
  trickle,
  close_unread,
  late_listen,
};

struct options {
  int steps = 200;
  int min_count = 0;
  int max_count = 20;
  std::uint32_t seed = 0;
  bool seed_given = false;
  double step_timeout_s = 2.0;
  double accept_timeout_s = 30.0;
  std::string transcript;    // empty: none
  std::string summary_json;  // empty: none
  std::string report;        // the match report's page; empty: none
  fault mode = fault::none;
  int listen_delay_ms = 1000;
  // Also hold the agent to the stock player's own choice: step[1] is 0
  // whenever primary_record[2] is 0 or less. The wire asks nothing of the
  // kind, so another player may well choose otherwise.
  bool stock_rule = false;
  // Score each match by a made-up objective (toy_objective.h in the server):
  // nothing the real server computes, only so that a player's outcome can be
  // played and tested here. It changes nothing that is sent.
  bool toy_objective = false;
  // Only say what match these options make, seed included, and play none:
  // so that a recorder started beside the server can carry the same.
  bool print_match = false;
};

// The options, or nothing after printing why (to stderr) when the command
// line is wrong. Sets `help` instead when --help was asked for.
std::optional<options> parse_options(int argc, char** argv, bool& help);

void print_usage();

// What is wrong with `words` as the server's command line after its name, as
// its own refusal says it after "sparring-server: " ("unknown option
// --bogus"), or "" when it takes them: for a program that hands words on to
// the server and refuses a bad one in its own name.
std::string command_line_fault(const std::vector<std::string>& words);

const char* fault_name(fault mode);

// "sparring-server --seed 7 --steps 200 ...": the options that shape the
// match, seed included, as a command line that plays the same match again,
// each word quoted as a POSIX shell needs it.
std::string play_again_command(const options& o);
// The same options as JSON, for transcripts and summaries.
transcript::line options_json(const options& o);
// {"seed":...,"options":{...}}: the match, as transcripts and summaries
// begin with it.
transcript::line match_json(const options& o);

// The seed and options of `match` (as match_json writes them, in a
// transcript's first line or from --print-match) read as the server reads
// its command line, through the same table, ranges and checks: the options
// they make, or why they make none ("--fault names no known fault"). Keys
// the server does not know are left out.
std::variant<options, std::string> read_match(const nlohmann::json& match);

// How the match a transcript's first line names is played again, as the
// replay, the page and the recorder tell it: the command, built from what
// read_match made of it; or, when its seed and options do not check, why
// ("its match does not check (--steps takes a count from 0 to 1000000)");
// neither when the line names no server's match (a recording made without
// --server-match).
struct play_again {
  std::optional<std::string> command;
  std::string why_not;
};
play_again play_again_of(const nlohmann::json& header);

}  // namespace sparring
