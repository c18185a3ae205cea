// step-agent-pipe --wrap PATH -- COMMAND: the player COMMAND as an agent of
// its own, PATH, with PATH-recorder and PATH-replay beside it, as
// add_step_agent makes them for a C++ player; so every tool that takes an
// agent (match-runner --agent and --compare, the cluster series) plays it.
#pragma once

#include <string>
#include <vector>

namespace pipe_wrappers {

// The three scripts; "" when they are written, else why not. Each runs the
// pipe program of this folder with COMMAND, in the folder the scripts were
// made from.
std::string write(const std::string& path, const std::vector<std::string>& command);

}  // namespace pipe_wrappers
