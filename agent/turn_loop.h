// The agent's entry and its step cycle: take the grids once, then answer
// every state with a step chosen by a worker within STEP_DEADLINE_MS, or
// with TIMEOUT_STEP when the worker is late.
#pragma once

#include <mutex>

#include "agent/Mythread.h"
#include "agent/step_rules.h"
#include "link/connection.h"
#include "link/messages.h"

// Where a worker leaves its step for the loop. Both, and every Mythread's
// timed_out, are touched only while holding slot_lock. They are never
// destroyed: a late worker may still take the lock while the process exits.
extern step_pair step_slot;
extern std::mutex& slot_lock;

// The program's entry: 1 at once when the socket library did not start (the
// agent could only try to connect for ever), else run_client's result.
int run_agent(const socket_library& runtime);

// Runs the whole exchange; 0 however it ends.
int run_client();

// One decision under the deadline: starts a worker on the step's inputs,
// waits until the deadline the worker took as it started (STEP_DEADLINE_MS),
// and returns the worker's step, or TIMEOUT_STEP (after printing "timeout")
// when it had not stored one.
step_pair decide_in_time(const record_data& primary_record, const pairs_data& pairs,
                         const triples_data& triples, const step_context& context);
