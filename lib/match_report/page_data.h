// What the report page draws, as the JSON object its script reads: the
// match's facts in words, every step and state, the grids, and the figures.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/match_report/match_report.h"
#include "lib/match_report/page_digest.h"
#include "lib/match_report/step_tally.h"

namespace match_report {

// The data as one JSON text, handed to `out` in pieces, in order. The steps'
// rows are made and put aside in the pass that gathers the facts the head
// tells, so that a long match's steps are read once and held never; false,
// with `error` set, when what was put aside could not be read back.
bool write_data(page_digest& d, const report_extras& extras,
                const std::function<void(std::string_view)>& out, std::string& error);

// The same data as a JSON value.
nlohmann::json page_data(const transcript::match& m, const report_extras& extras);

// The match's facts, each a label and a text, top to bottom.
nlohmann::json match_facts(const page_digest& d, const step_tally& steps,
                           const report_extras& extras);
nlohmann::json match_facts(const transcript::match& m, const report_extras& extras);

}  // namespace match_report
