// The match the tests of the recorder and the replay play with agent_scripted
// (tests/e2e/scripted_decision.cpp, which waits primary_record[0] ms and
// answers (primary_record[1], primary_record[2])): thirty states, every tenth
// taking 80 ms, well past the deadline (so that a loop woken late on a busy
// machine still finds no answer), the others answered at once, and never
// with (4, 0), so that a (4, 0) on the wire is the agent's default.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/support/protocol_bytes.h"

namespace scripted_match {

inline constexpr int STATES = 30;
inline constexpr std::int32_t SLOW_MS = 80;

inline bool slow(int i) { return i % 10 == 9; }

inline record_data primary_record(int i) {
  return {slow(i) ? SLOW_MS : 0, i % 4, i % 2, 0, 0};
}

inline std::vector<std::string> states() {
  std::vector<std::string> out;
  for (int i = 0; i < STATES; ++i) {
    record_data p = primary_record(i);
    out.push_back(test_bytes::state_bytes(p[2], i % 4, i, p[0], p[1]));
  }
  return out;
}

inline std::set<int> slow_states() {
  std::set<int> out;
  for (int i = 0; i < STATES; ++i)
    if (slow(i)) out.insert(i);
  return out;
}

}  // namespace scripted_match
