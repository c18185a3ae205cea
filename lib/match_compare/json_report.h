// A comparison as one JSON object (--json FILE): everything the text says,
// with every state listed in full.
#pragma once

#include <string>
#include <vector>

#include "lib/match_compare/comparison.h"
#include "lib/transcript/lines.h"

namespace compare {

transcript::line comparison_json(const comparison& c, const std::vector<std::string>& passed);

// A step as JSON: [2, 1], or null.
transcript::line step_json(const std::optional<step_pair>& step);

}  // namespace compare
