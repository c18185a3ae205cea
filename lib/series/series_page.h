// A series as one self-contained page (offline, like the match
// page, with its style and machinery): the figures over the seeds, the
// sequential test's path to its bounds, the per-seed differences'
// distributions and a row a seed with links to each match's page; a plain
// series (one player) its matches' figures, their distributions over the
// seeds and a row a match.
#pragma once

#include <string>

#include <vector>

#include "lib/series/paired_series.h"
#include "lib/series/series.h"

namespace series {

// The page into `path`; false, with `why` set, when it cannot be written.
bool write_series_page(const paired_series& s, const std::string& path, std::string& why);
// `pages` holds each match's page, relative to the series page ("" for
// none), by the match's place in `matches`; it may be empty.
bool write_series_page(const std::vector<match_figures>& matches,
                       const std::vector<std::string>& pages, const std::string& path,
                       std::string& why);

}  // namespace series
