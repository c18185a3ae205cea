// What the report page draws, as the JSON object its script reads: the
// match's facts in words, every step and state, the grids, and the figures.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/match_report/match_report.h"
#include "lib/match_report/page_digest.h"

namespace match_report {

// The data as one JSON text, handed to `out` in pieces, in order, so that
// its large parts (the states, the steps) are never held twice.
void write_data(const page_digest& d, const report_extras& extras,
                const std::function<void(std::string_view)>& out);

// The same data as a JSON value.
nlohmann::json page_data(const transcript::match& m, const report_extras& extras);

// The match's facts, each a label and a text, top to bottom.
nlohmann::json match_facts(const page_digest& d, const report_extras& extras);
inline nlohmann::json match_facts(const transcript::match& m, const report_extras& extras) {
  return match_facts(digest_of(m), extras);
}

}  // namespace match_report
