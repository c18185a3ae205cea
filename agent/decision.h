// How a step is chosen. This is the agent's one place to put a player of
// your own: replace decision.cpp, keep the signature. It runs on a worker
// thread of its own, on that step's private copies of the state, and has
// STEP_DEADLINE_MS from the moment its thread is running; a late answer is
// dropped and the default step goes out instead.
#pragma once

#include "link/messages.h"

inline constexpr std::int32_t FIRST_CHOICES = 5;   // step[0] in 0..4
inline constexpr std::int32_t SECOND_CHOICES = 2;  // step[1] in 0..1

step_pair choose_step(const record_data& primary_record, const pairs_data& pairs,
                      const triples_data& triples);
