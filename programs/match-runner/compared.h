// With --compare: each seed's two recordings, the agent's and the other
// agent's, compared as match-compare compares them, in a line a seed and a
// line for all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runner {

struct compared_seed {
  std::uint32_t seed;
  std::string recording, other_recording;
};

// "compared, seed 5: 3 of 20 steps differ, decision time B - A median ...",
// then "compared, all 3 seeds: ..."; false when a pair could not be
// compared (a recording unreadable, or of other states), which its line says.
bool print_comparisons(const std::vector<compared_seed>& seeds);

}  // namespace runner
