// Why a late step was late, told from its timeline alone, so that whoever
// holds a step's times (the recorder as it writes them, a reader of the
// recording) comes to the same word. Only a step whose default went out is
// late; a step in time may show a large gap and has no cause.
#pragma once

#include <optional>

#include "lib/transcript/read.h"

namespace transcript {

// choose_step may begin this long after its worker did, building the view
// included, before its beginning is what made the step late.
inline constexpr double BEGAN_LATE_AFTER_MS = 2;
// The share of its wall time that a call must have spent on its own
// thread's CPU to count as the player's own work: 3 of 4.
inline constexpr int OWN_WORK_PARTS = 3, OWN_WORK_WHOLE = 4;

// What besides its times tells a late step's story.
struct late_step {
  step_times times;
  bool threw = false;      // choose_step threw
  bool undecided = false;  // it returned a step whose first value marks no answer
};

// One of STEP_CAUSES, or none when the times cannot tell (no CPU time for a
// call that ran past the deadline). In this order: "threw"; "unfinished",
// not returned; "undecided", returned before the deadline with no answer;
// "began_late", choose_step began more than BEGAN_LATE_AFTER_MS after its
// worker; and for a call that returned at the deadline or after it,
// "overran" when its CPU time is at least 3/4 of its wall time, "off_cpu"
// when less. A call that returned before the deadline with an answer was
// late to store it, which is the machine's doing: "off_cpu" too.
std::optional<const char*> late_cause(const late_step& step);

}  // namespace transcript
