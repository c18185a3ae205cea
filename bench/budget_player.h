// The players of the usable-budget table: each works (spins, as a search
// that uses its whole budget would) until `view.deadline - m`, with the
// margin m taken in turn from BUDGET_MARGINS by the step's index, so that
// every margin meets the same changes of the machine's load in one match.
// The benchmark tells a late step from the (4, 0) that goes out for it,
// since these players never answer (4, 0) themselves.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "agent/decision.h"
#include "link/wait_layer.h"

inline constexpr std::array<std::chrono::microseconds, 5> BUDGET_MARGINS = {
    std::chrono::microseconds(250), std::chrono::microseconds(500),
    std::chrono::microseconds(1000), std::chrono::microseconds(2000),
    std::chrono::microseconds(4000)};

// What the players return once their work is done, and what the offering
// one offers before it starts: the benchmark tells the three outcomes
// (returned, offered, late) apart by the step that went out.
inline constexpr step_pair WORKED_STEP = {0, 0};
inline constexpr step_pair OFFERED_STEP = {1, 0};

inline std::size_t budget_margin_of(std::int64_t index) {
  return std::size_t(index) % BUDGET_MARGINS.size();
}

inline step_pair work_to_margin(const step_view& view) {
  wait_layer::spin_until(view.deadline - BUDGET_MARGINS[budget_margin_of(view.index)]);
  return WORKED_STEP;
}
