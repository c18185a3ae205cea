// What the report page draws, as the JSON object its script reads: the
// match's facts in words, every step and state, the grids, and the figures.
#pragma once

#include <nlohmann/json.hpp>

#include "tools/match-report/match_page.h"

namespace match_page {

nlohmann::json page_data(const transcript::match& m, const report_extras& extras);

// The match's facts, each a label and a text, top to bottom.
nlohmann::json match_facts(const transcript::match& m, const report_extras& extras);

}  // namespace match_page
