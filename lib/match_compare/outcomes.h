// The outcomes of the two matches a comparison's runs played, as their
// servers reported them, from the file beside each recording
// (lib/outcome): a line of its own and a field of the JSON, apart from the
// comparison of the steps, which knows nothing of them.
#pragma once

#include <optional>
#include <string>

#include "lib/outcome/outcome.h"
#include "lib/transcript/lines.h"

namespace compare {

struct outcomes {
  std::optional<outcome::match_outcome> a, b;  // nothing: no file beside the run
  bool any() const { return a || b; }
};

outcomes outcomes_beside(const std::string& a, const std::string& b);

// "outcome: A score 12, win; B score 30, win; B - A 18", each side "none
// beside it" when it has no file; the difference only when both scored.
std::string outcome_line(const outcomes& o);

// {"a":{...},"b":{...},"b_minus_a":18}, a side null when it has no file,
// the difference null unless both scored.
transcript::line outcomes_json(const outcomes& o);

}  // namespace compare
