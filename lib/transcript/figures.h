// Summary figures of a set of times, as every tool that reports them shows
// them: nearest-rank median, 1st and 99th percentiles, with the extremes.
#pragma once

#include <vector>

namespace transcript {

struct figures {
  double min = 0, median = 0, p99 = 0, max = 0;
  double p1 = 0;  // for a margin, whose low end matters: the headroom
};

// All 0 when there are no samples.
figures figures_of(std::vector<double> samples);

}  // namespace transcript
