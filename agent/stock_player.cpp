/*
 * Each call builds its own generator, so overlapping workers share no state and need no lock.
 */
#include "agent/stock_player.h"

#include <chrono>

#include "agent/generator.h"

namespace {

std::uint32_t clock_seed() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  return static_cast<std::uint32_t>(seconds);  // modulo 2^32
}

}  // namespace

step_pair stock_step(const step_view& view) {
  decision_generator generator(clock_seed());
  // draw() gives 0..32767, never negative, so the remainder stays in 0..4.
  std::int32_t first = generator.draw() % FIRST_CHOICES;
  std::int32_t second = 0;
  if (view.primary_record[2] > 0) second = generator.draw() % SECOND_CHOICES;
  return {first, second};
}
