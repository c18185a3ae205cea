// A player for tests, built into agent_scripted: it takes primary_record[0]
// milliseconds, asleep or, when primary_record[3] is 1, spinning on the
// clock, then answers (primary_record[1], primary_record[2]), values a test
// can tell apart from anything the stock player draws.
#include <chrono>
#include <thread>

#include "agent/decision.h"

step_pair choose_step(const step_view& view) {
  auto taking = std::chrono::milliseconds(view.primary_record[0]);
  if (view.primary_record[3] == 1) {
    for (auto until = std::chrono::steady_clock::now() + taking;
         std::chrono::steady_clock::now() < until;) {
    }
  } else {
    std::this_thread::sleep_for(taking);
  }
  return {view.primary_record[1], view.primary_record[2]};
}
