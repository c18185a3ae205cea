// What every match of a run shares, and the two ways to run: one match as
// tools/play.sh always played it, or a row of them, each told in a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/transcript/lines.h"
#include "programs/match-runner/play.h"
#include "programs/match-runner/settings.h"
#include "programs/match-runner/tools.h"

namespace runner {

// What a server of one's own is given besides its command: the match's seed,
// and the file for its outcome.
inline constexpr const char* SEED_VARIABLE = "MATCH_RUNNER_SEED";
inline constexpr const char* OUTCOME_VARIABLE = "MATCH_RUNNER_OUTCOME";

// The words of --server's command, each {seed} and {outcome} in them put in.
std::vector<std::string> own_server_command(const std::string& command, std::uint32_t seed,
                                            const std::string& outcome_file);

// What every match of the run is played with: the settings, the tools found,
// and what the runner made for them all before the first.
struct setup {
  settings s;
  tools t;
  std::string work;          // a scratch folder, removed at the end
  transcript::line match;    // the sparring server's --print-match, for the recorder
  bool own_networks = false;  // each match in a network namespace of its own

  // The plan of the match with `seed`, its files under `work`; `recording`
  // and `summary` (the sparring server's --summary-json) are "" for none.
  // `other`: the agent --compare names plays it, recorded.
  match_plan plan(std::uint32_t seed, const std::string& recording, const std::string& summary,
                  bool own_output, bool other = false) const;
};

int play_one(const setup& r);
int play_row(const setup& r);

}  // namespace runner
