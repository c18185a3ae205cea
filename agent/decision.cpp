// The stock player: random steps. The generator is seeded afresh from the
// calendar clock's whole seconds on every call, so every decision within one
// second draws the same numbers and the step changes at most once a second.
#include "agent/decision.h"

#include <chrono>

#include "agent/generator.h"

namespace {

std::uint32_t clock_seed() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  return static_cast<std::uint32_t>(seconds);  // modulo 2^32
}

}  // namespace

step_pair choose_step(const record_data& primary_record, const pairs_data&,
                      const triples_data&) {
  decision_generator generator(clock_seed());
  std::int32_t first = generator.draw() % FIRST_CHOICES;
  std::int32_t second = 0;
  if (primary_record[2] > 0) second = generator.draw() % SECOND_CHOICES;
  return {first, second};
}
