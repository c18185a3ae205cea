// The programs a match needs, found where a build or an install puts them:
// beside match-runner, or in the build tree's folder for each.
#pragma once

#include <optional>
#include <string>

#include "programs/match-runner/settings.h"

namespace runner {

struct tools {
  std::string sparring_server;  // "" with a server of one's own
  std::string agent;
  std::string recorder;         // "" unless it plays
  std::string other_recorder;   // with --compare: the other agent's recorder
};

// Every program the settings need, or nothing after saying, in one line,
// which is missing and what builds it.
std::optional<tools> find_tools(const settings& s);

// The sparring server beside match-runner, or "".
std::string sparring_server_path();

}  // namespace runner
