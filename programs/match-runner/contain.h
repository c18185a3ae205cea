// Nothing a match starts outlives it, nor the runner. Each match's process
// dies with the runner, however the runner ends (the kernel's parent-death
// signal), and holds everything it starts in a PID namespace of its own,
// with a /proc of its own, whose first process plays the match: when that process ends, the kernel
// ends every other in it, children that left their process group or their
// session (setsid) among them. Where the machine allows no PID namespace,
// the match's process is the reaper of all it starts instead, and stops what
// is left after the match itself.
#pragma once

#include <string>
#include <sys/types.h>

namespace runner {

// First thing in a match's process, forked by the runner `runner`. It
// returns in the process that plays the match (in the namespace, its first
// process); the process that called it then only waits for that one and
// exits with its status. "" when the match has a namespace of its own, with
// a /proc of its own, else why not (without the namespace, the fallback holds
// it; without the /proc, the match sees the machine's, whose ids are not its
// own: stop_leftovers holds either way).
// Without `own_namespace` it takes the fallback at once.
std::string hold_match(pid_t runner, bool own_namespace = true);

// Stops every process the calling one started that is still running (its
// descendants, orphans it reaped among them) and reaps them: how many there
// were.
int stop_leftovers();

// From now on the scratch folder `folder` is removed when the runner ends,
// even by SIGKILL: a small process of its own waits for the runner's end,
// then removes it. Called once, before any match starts.
void remove_when_gone(const std::string& folder);

// In a match's process: the runner's end of what remove_when_gone shares,
// so that only the runner holds it open.
void forget_removal();

}  // namespace runner
