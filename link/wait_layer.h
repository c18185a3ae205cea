// The agent's one view of the operating system's timers and scheduler.
//
// Like socket_layer.h, this is the boundary below which everything is the
// platform's: each platform provides the functions below in one file of its
// own (port/wait_linux.cpp, port/wait_posix.cpp, port/wait_windows.cpp) and the
// build links exactly one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace wait_layer {

using clock = std::chrono::steady_clock;

// Asks the system to run the calling thread promptly whenever it wakes,
// even while other work keeps every core busy, and to keep its timed waits
// close to the time asked for. Threads the caller starts afterwards inherit
// what the system granted (a worker must start promptly too: the deadline
// waits for it). Where the system refuses or ignores a request, nothing
// changes and nothing is reported: the waits below are correct either way,
// only less exact.
void request_prompt_wakeups();

// Asks the system to let the calling thread give way whenever the
// process's other threads, or anything else of ordinary priority, want a
// core: for work that may wait, such as writing down what the run did.
// Refused or ignored, nothing changes and nothing is reported.
void request_background();

// The cores a thread may run on, where the system lets a thread choose
// them; `known` is false where it does not, or where it refused to say.
struct core_set {
  std::array<std::uint64_t, 16> bits{};
  bool known = false;
};

// Narrows the calling thread to the core it is running on and returns the
// cores it had before. A thread it starts meanwhile starts on that core,
// which is surely awake, rather than waiting for the system to find and
// wake another: the starter is about to sleep until the new thread runs.
// Where the system has no such control, or refuses, nothing changes and
// the result is not known.
core_set keep_to_this_core();

// Lets the calling thread run on `cores` again: the starter at once after
// the start, the new thread as soon as it has told the starter it runs.
// Does nothing with a set that is not known.
void restore_cores(const core_set& cores);

// Returns at `deadline` or as soon after it as the system allows, never
// before: it sleeps until shortly before the deadline and spins the rest,
// since a sleep wakes late by the timer's slack and the scheduler's latency
// while a spin is exact but keeps a core busy.
void wait_until(clock::time_point deadline);

// The CPU time the calling thread has used so far, where the system keeps
// it for a thread; none where it does not. Only differences of two readings
// on one thread mean anything.
std::optional<std::chrono::nanoseconds> thread_cpu_time();

// The exact part of a wait: spins on the clock until `deadline` has passed.
inline void spin_until(clock::time_point deadline) {
  while (clock::now() < deadline) {
  }
}

}  // namespace wait_layer
