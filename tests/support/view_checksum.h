// A fold over everything a step's view holds, in the order the values came
// over the wire (grid_a, grid_b, then the state without its status: extra,
// primary_record, secondary_records, pairs, count, triples), then the
// step's index. A player that answers with it proves it saw every value in
// its place; a test computes the same fold over the values it sent.
#pragma once

#include <chrono>
#include <cstdint>

#include "agent/decision.h"
#include "agent/step_rules.h"

namespace view_check {

inline constexpr std::uint32_t START = 2166136261u;

inline std::uint32_t fold(std::uint32_t sum, std::int32_t value) {
  return (sum ^ static_cast<std::uint32_t>(value)) * 16777619u;
}

template <typename Rows>
std::uint32_t fold_rows(std::uint32_t sum, const Rows& rows) {
  for (const auto& row : rows)
    for (std::int32_t value : row) sum = fold(sum, value);
  return sum;
}

inline std::uint32_t of_view(const step_view& view) {
  std::uint32_t sum = fold_rows(fold_rows(START, view.grid_a), view.grid_b);
  sum = fold(sum, view.extra);
  for (std::int32_t value : view.primary_record) sum = fold(sum, value);
  sum = fold_rows(fold_rows(sum, view.secondary_records), view.pairs);
  sum = fold(sum, static_cast<std::int32_t>(view.triples.size()));
  sum = fold_rows(sum, view.triples);
  return fold(sum, static_cast<std::int32_t>(view.index));
}

// The step that carries a fold: its low 31 bits, and in step[1] whether the
// deadline looked right when the decision started.
inline constexpr std::int32_t DEADLINE_OK = 0;
inline constexpr std::int32_t DEADLINE_WRONG = -1;

inline step_pair step_for(std::uint32_t sum, bool deadline_ok) {
  return {static_cast<std::int32_t>(sum & 0x7fffffffu),
          deadline_ok ? DEADLINE_OK : DEADLINE_WRONG};
}

// At the start of a decision the deadline is at most the loop's 40 ms away
// and, with a worker that was just started, not much less.
inline bool deadline_looks_right(std::chrono::steady_clock::duration left) {
  using std::chrono::milliseconds;
  return left > milliseconds(30) && left <= milliseconds(40);
}

}  // namespace view_check
