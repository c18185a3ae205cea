// Which states a replay plays: "A..B" (both ends included) or a single "N".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace replay {

struct state_range {
  int first = 0;
  int last = 0;

  bool holds(int index) const { return index >= first && index <= last; }
};

// The range a word names, or nothing when it is no range of indexes or an
// empty one (B before A).
std::optional<state_range> parse_state_range(std::string_view word);

// "10..19", or "7" for a range of one.
std::string range_text(const state_range& r);

}  // namespace replay
