// An optional observer of each step's decision, for a program that records
// its matches (NAME-recorder). The agent itself installs none, and then a
// step costs one test of a null pointer more.
#pragma once

#include <chrono>
#include <cstdint>

#include "agent/step_notes.h"

// What a worker tells of its decision besides the times.
struct step_account {
  int offers = 0;                     // calls of view.offer, in time or not
  const step_notes* notes = nullptr;  // what the player noted; valid during the call
  const char* threw = nullptr;        // what choose_step threw, if it did; valid during the call
};

class step_watch {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // On the worker's thread, as choose_step has returned (or thrown) and
  // before its step is stored: so a step the loop finds in time was reported first. A late
  // worker reports whenever it finishes, perhaps after the run has ended.
  virtual void decided(std::int64_t index, time_point began, time_point returned,
                       const step_account& account) = 0;
  // On the loop's thread, at the deadline: whether the default goes out,
  // and otherwise whether the step is an offer (choose_step had not
  // returned) rather than what choose_step returned.
  virtual void looked(std::int64_t index, bool late, bool offered) = 0;

 protected:
  ~step_watch() = default;
};

// Installed before the run starts and left alone while it runs; never
// destroyed, since a late worker may report at any time.
extern step_watch* active_step_watch;
