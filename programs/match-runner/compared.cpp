/*
 * Turns a seed's two recordings into a pair through lib/series, then words pairs as text, for one
 * seed or for all of them; printing is left to the caller.
 */
#include "programs/match-runner/compared.h"

#include <algorithm>
#include <cstdio>

#include "programs/match-runner/tell.h"

namespace runner {

seed_pair compare_seed(const compared_seed& s) {
  return series::compare_pair(s.seed, s.recording, s.other_recording);
}

std::string seed_line(const seed_pair& p) {
  std::string head = "compared, seed " + std::to_string(p.seed) + ": ";
  std::string out = head + shown(p.line) + "\n";
  if (!p.outcome_line.empty()) out += head + shown(p.outcome_line) + "\n";
  return out;
}

std::string total_lines(const std::vector<seed_pair>& pairs) {
  std::vector<series::figure_row> rows = series::paired_figures(pairs);
  if (rows.empty()) return "";
  std::string out = "compared, all " + std::to_string(rows.front().seeds) +
                    " seeds, each seed once (95 % intervals by bootstrap over the seeds):\n";
  for (const series::figure_row& r : rows) {
    std::string label = r.label;
    // Pads to 17 columns, keeping at least one space: a 5-character label grows to 17, a
    // 20-character one to 21.
    label.resize(std::max<std::size_t>(label.size() + 1, 17), ' ');
    out += "  " + label + r.text + "\n";
  }
  return out;
}

}  // namespace runner
