// The states the tests of the player's view (offers, notes, a throwing
// player) send to agent_api (tests/e2e/api_decision.cpp). primary_record[3]
// says what the player does, primary_record[0] how many ms it waits, and
// (primary_record[1], primary_record[2]) is the step it answers or offers.
#pragma once

#include <string>

#include "tests/support/protocol_bytes.h"

namespace api_match {

enum mode : std::int32_t {
  ANSWER = 0,            // waits, then returns the step
  OFFER_THEN_SLEEP = 1,  // offers the step at once, waits, returns (0, 0)
  THROW_STANDARD = 2,    // throws std::runtime_error("no step for state N")
  THROW_OTHER = 3,       // throws an int
  SLEEP_THEN_OFFER = 4,  // waits, offers the step, returns it
  MANY_NOTES = 5,        // returns the step at once after 18 notes more
  TEXT_NOTES = 6,        // returns the step at once after two texts, the second too long
};

// Every step notes its index and this constant.
inline constexpr double CONSTANT_NOTE = 0.75;
inline constexpr int EXTRA_NOTES = 18;  // MANY_NOTES: "n0" ... "n17"
// TEXT_NOTES: "why" is this, and "long" is LONG_TEXT_BYTES of 'x', which
// the 200 bytes a step's texts hold together cut.
inline constexpr const char* WHY_TEXT = "pruned: no legal move";
inline constexpr int LONG_TEXT_BYTES = 250;

inline std::string state(mode m, std::int32_t wait_ms, std::int32_t first, std::int32_t second) {
  std::string s = test_bytes::state_bytes(second, 0, 7, wait_ms, first);
  return s.replace(test_bytes::offset::PRIMARY_RECORD + 3 * test_bytes::size::VALUE,
                   test_bytes::size::VALUE, test_bytes::value(m));
}

}  // namespace api_match
