// A decision for tests, linked into agent_scripted in place of the stock
// one: it waits primary_record[0] milliseconds, then answers
// (primary_record[1], primary_record[2]), values a test can tell apart from
// anything the stock decision draws.
#include <chrono>
#include <thread>

#include "agent/decision.h"

step_pair choose_step(const record_data& primary_record, const pairs_data&,
                      const triples_data&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(primary_record[0]));
  return {primary_record[1], primary_record[2]};
}
