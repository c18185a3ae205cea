// An optional observer of each step's decision, for a program that records
// its matches (NAME-recorder). The agent itself installs none, and then a
// step costs one test of a null pointer more.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "agent/step_notes.h"
#include "link/layouts.h"

// What a worker tells of its decision besides the times.
struct decision_report {
  int offers = 0;                     // calls of view.offer, in time or not
  const step_notes* notes = nullptr;  // what the player noted; valid during the call
  const char* threw = nullptr;        // what choose_step threw, if it did; valid during the call
  std::optional<step_pair> step{};    // what choose_step returned, unless it threw
};

// Each time below is one clock read on the thread that reports it, taken
// where the step's road passes; everything else is the watch's to work out.
class step_watch {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // On the worker's thread, as choose_step is about to be called: when the
  // worker began (and took its deadline) and when the call began.
  virtual void beginning(std::int64_t index, time_point worker, time_point began) = 0;
  // On the worker's thread, as choose_step has returned (or thrown) and
  // before its step is stored: so a step the loop finds in time was reported first. A late
  // worker reports whenever it finishes, perhaps after the run has ended.
  // `cpu` is the worker thread's own CPU time inside the call, where the
  // system tells it.
  virtual void decided(std::int64_t index, time_point began, time_point returned,
                       std::optional<std::chrono::nanoseconds> cpu,
                       const decision_report& report) = 0;
  // On the loop's thread, at the deadline: the deadline, when the loop
  // began to look, whether the default goes out, and otherwise whether the
  // step is an offer (choose_step had not returned) rather than what
  // choose_step returned.
  virtual void looked(std::int64_t index, time_point deadline, time_point at, bool late,
                      bool offered) = 0;

 protected:
  ~step_watch() = default;
};

// Installed before the run starts and left alone while it runs; never
// destroyed, since a late worker may report at any time.
extern step_watch* active_step_watch;
