#include "agent/decision.h"

// Walks through the five first choices in turn; takes step[1] = 1 whenever
// the state allows it.
step_pair choose_step(const step_view& view) {
  std::int32_t first = static_cast<std::int32_t>(view.index % FIRST_CHOICES);
  std::int32_t second = view.primary_record[2] > 0 ? 1 : 0;
  return {first, second};
}
