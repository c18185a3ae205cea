// Each match in a process of its own: held so that nothing it starts
// outlives it or the runner (contain.h), in a network of its own when asked,
// and telling how the match went in a file the runner reads once it ends.
#pragma once

#include <string>
#include <sys/types.h>

#include "programs/match-runner/play.h"

namespace runner {

// Forks the match's process, in a process group of its own; its id, or -1
// (errno set).
// `own_network`: in a network namespace of its own; the plan says whether it
// holds what it starts in a PID namespace of its own (contain.h).
pid_t start_match(const match_plan& plan, const std::string& told_file, bool own_network);

// How the match went, from the file its process left.
match_outcome read_told(const std::string& told_file);

}  // namespace runner
