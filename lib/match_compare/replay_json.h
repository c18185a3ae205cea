// A replay's --json as a run: one object, read as it is parsed, each state
// taken out of it as soon as it is whole, so that a run of any length costs
// its states, not its JSON.
#pragma once

#include <string>
#include <variant>

#include "lib/match_compare/run_reader.h"

namespace compare {

std::variant<run, unreadable> read_replay_json(const std::string& path);

}  // namespace compare
