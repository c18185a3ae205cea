#include "programs/match-runner/compared.h"

#include <algorithm>
#include <cstdio>

#include "programs/match-runner/tell.h"

namespace runner {

seed_pair compare_seed(const compared_seed& s) {
  return series::compare_pair(s.seed, s.recording, s.other_recording, s.server_output,
                              s.other_server_output);
}

std::string seed_line(const seed_pair& p) {
  return "compared, seed " + std::to_string(p.seed) + ": " + shown(p.line) + "\n";
}

std::string total_lines(const std::vector<seed_pair>& pairs) {
  std::vector<series::figure_row> rows = series::paired_figures(pairs);
  if (rows.empty()) return "";
  std::string out = "compared, all " + std::to_string(rows.front().seeds) +
                    " seeds, each seed once (95 % intervals by bootstrap over the seeds):\n";
  for (const series::figure_row& r : rows) {
    std::string label = r.label;
    label.resize(std::max<std::size_t>(label.size() + 1, 17), ' ');
    out += "  " + label + r.text + "\n";
  }
  return out;
}

}  // namespace runner
