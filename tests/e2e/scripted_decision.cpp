// A player for tests, built into agent_scripted: it waits primary_record[0]
// milliseconds, then answers (primary_record[1], primary_record[2]), values
// a test can tell apart from anything the stock player draws.
#include <chrono>
#include <thread>

#include "agent/decision.h"

step_pair choose_step(const step_view& view) {
  std::this_thread::sleep_for(std::chrono::milliseconds(view.primary_record[0]));
  return {view.primary_record[1], view.primary_record[2]};
}
