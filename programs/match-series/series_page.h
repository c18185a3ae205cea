// A paired series as one self-contained page (offline, like the match
// page, with its style and machinery): the figures over the seeds, the
// sequential test's path to its bounds, the per-seed differences'
// distributions and a row a seed with links to each match's page.
#pragma once

#include <string>

#include "programs/match-series/paired_series.h"

namespace series {

// The page into `path`; false, with `why` set, when it cannot be written.
bool write_series_page(const paired_series& s, const std::string& path, std::string& why);

}  // namespace series
