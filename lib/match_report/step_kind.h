// How the report tells steps apart: a late step (the loop sent the default
// because the player had not answered), a step outside the ranges the server
// accepts, a default step the player chose, and a default step that may be
// either, when the transcript does not say which steps were late.
#pragma once

#include "agent/step_rules.h"
#include "lib/transcript/read.h"

namespace match_report {

enum class step_kind { plain, late, out_of_range, chosen_default, default_unknown };

inline step_kind kind_of(const transcript::step_record& s) {
  if (s.late.value_or(false)) return step_kind::late;
  if (!step_in_range(s.step)) return step_kind::out_of_range;
  if (s.step != TIMEOUT_STEP) return step_kind::plain;
  return s.late ? step_kind::chosen_default : step_kind::default_unknown;
}

// The class the page's script and style know each kind by.
inline const char* kind_name(step_kind k) {
  switch (k) {
    case step_kind::late: return "late";
    case step_kind::out_of_range: return "out";
    case step_kind::chosen_default: return "chosen";
    case step_kind::default_unknown: return "unknown";
    default: return "";
  }
}

}  // namespace match_report
