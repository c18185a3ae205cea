// What the stock decision may have answered: it draws from a generator
// seeded with the calendar clock's whole seconds, so a test that knows when
// a step was being decided knows the few values it can carry.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>

#include "agent/decision.h"
#include "agent/generator.h"

namespace expected {

inline step_pair stock_step(std::uint32_t seconds, std::int32_t third_value) {
  decision_generator generator(seconds);
  std::int32_t first = generator.draw() % 5;  // step[0] in 0..4
  std::int32_t second = third_value > 0 ? generator.draw() % 2 : 0;  // 0..1
  return {first, second};
}

inline std::int64_t now_seconds() {
  return std::chrono::floor<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The steps the stock decision can give for a decision made between the two
// readings of now_seconds().
inline std::set<step_pair> stock_steps(std::int64_t from, std::int64_t to,
                                       std::int32_t third_value) {
  std::set<step_pair> steps;
  for (std::int64_t s = from; s <= to; ++s)
    steps.insert(stock_step(std::uint32_t(s), third_value));
  return steps;
}

}  // namespace expected
