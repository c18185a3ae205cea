// The agent's side of the pipe: the player process, the thread that writes
// it the states and the one that reads its answers, and the decision that
// waits for them. One per program, started before the match and never
// destroyed (a late worker may still wait in it as the process exits).
//
// On time whatever the child does: a state goes to a writer thread, so the
// worker never blocks on the pipe (a big state's body goes into the state
// file, which the child reads at once, and only a pointer to it on the pipe); a state not yet written when a newer one
// comes is dropped for it (a child that falls behind gets the newest);
// answers carry the request they answer, so an older state's answer never
// counts for a newer one. A child that exits, closes a pipe, writes what is
// no message of the pipe, answers a state not yet sent or stays silent for
// HANG_LIMIT past a state's deadline (a replay's may be long) is stopped with one line on standard error, and every later
// step is the default at once.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "agent/decision.h"

namespace pipe_link {

inline constexpr auto HANG_LIMIT = std::chrono::seconds(1);
// The child's deadline is the agent's less this, for the answer's way back.
inline constexpr auto RETURN_MARGIN = std::chrono::milliseconds(1);
// How long the child has for its greeting, and to exit once its input closes.
inline constexpr auto GREETING_LIMIT = std::chrono::seconds(10);
inline constexpr auto EXIT_GRACE = std::chrono::milliseconds(500);

// Starts the child and takes its greeting; "" when it is ready, else one
// line on what went wrong (the child is then stopped). `program` leads
// every line the pipe prints.
std::string start(const std::string& program, const std::vector<std::string>& command);

// The step for `view`: the child's answer when it comes in time, its
// offers and notes as they come, UNDECIDED (the loop's default) when it
// does not, or at once once the child is gone.
step_pair decide(const step_view& view);

// At the end: the child's input closed, EXIT_GRACE for it to exit, then
// its process group killed; one line when answers came late.
void finish();

// Answers that came after their deadline, or for a state a newer one had
// replaced, and were dropped.
long late_answers();

}  // namespace pipe_link
