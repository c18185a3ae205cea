// The rules of a step: which values a step may take, the pair that stands
// for no decision yet, the pair sent when the decision is late, and how long
// the decision has. The loop keeps them, and the tools judge steps by them.
#pragma once

#include <cstdint>

#include "link/layouts.h"

inline constexpr std::int32_t FIRST_CHOICES = 5;   // step[0] in 0..4
inline constexpr std::int32_t SECOND_CHOICES = 2;  // step[1] in 0..1

// Whether both of a step's values are among the choices above.
inline bool step_in_range(step_pair step) {
  return step[0] >= 0 && step[0] < FIRST_CHOICES && step[1] >= 0 && step[1] < SECOND_CHOICES;
}

inline constexpr int STEP_DEADLINE_MS = 40;
// Stored before every decision; step[0] = 5 alone marks it.
inline constexpr step_pair UNDECIDED = {5, 2};
inline constexpr step_pair TIMEOUT_STEP = {4, 0};
