// What the page tells of a match's steps in words and figures, gathered in
// one pass over them, as its rows are made: the page's head comes before
// the rows, and a long match's steps are read back from disk only once.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "lib/match_report/step_kind.h"

namespace match_report {

// Violations named one by one.
inline constexpr std::size_t LISTED_VIOLATIONS = 5;

struct step_tally {
  std::size_t steps = 0;
  std::array<std::size_t, 5> kinds{};  // by step_kind
  bool late_known = false;  // the transcript marks which steps were late
  // The violations the steps show (out of range, answered early): the
  // first LISTED_VIOLATIONS, and how many in all.
  std::vector<std::string> violations;
  std::size_t violations_seen = 0;
  std::vector<double> headroom_ms;  // from the steps' timelines
  std::vector<double> over_ms;      // each step's latency over the deadline, where known
  std::vector<double> decision_ms;  // each step's decision time, where known
  std::set<std::string> note_names;  // the names notes gave numbers under

  std::size_t count(step_kind k) const { return kinds[std::size_t(k)]; }
};

// Adds the violations a step itself shows: a step out of range, and one
// that came before the deadline.
void tally_violations(const transcript::step_record& s, step_tally& t);

}  // namespace match_report
