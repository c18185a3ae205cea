#include "programs/match-runner/compared.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "lib/outcome/outcome.h"
#include "programs/match-compare/comparison.h"
#include "programs/match-compare/run_reader.h"
#include "programs/match-compare/text_report.h"
#include "programs/match-runner/tell.h"

namespace runner {
namespace {

// The score of a match: the file beside its recording, else its server's
// output line.
std::optional<double> score_of(const std::string& recording, const std::string& server_output) {
  std::optional<outcome::match_outcome> o = outcome::read_beside(recording);
  if (!o && !server_output.empty()) o = outcome::read_file(server_output);
  if (o && o->scored()) return o->score;
  return std::nullopt;
}

std::string format(const char* pattern, double x) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, x);
  return text;
}

}  // namespace

seed_pair compare_seed(const compared_seed& s) {
  seed_pair out;
  out.seed = s.seed;
  compare::run a, b;
  for (auto [path, run] : {std::pair{&s.recording, &a}, std::pair{&s.other_recording, &b}}) {
    std::variant<compare::run, compare::unreadable> read = compare::read_run(*path);
    if (auto* bad = std::get_if<compare::unreadable>(&read)) {
      out.line = "not compared: " + bad->what;
      return out;
    }
    *run = std::move(std::get<compare::run>(read));
  }
  auto compared = compare::compare_runs(a, b, nullptr);
  if (auto* refused = std::get_if<compare::refusal>(&compared)) {
    out.line = "not compared: " + refused->what;
    return out;
  }
  const compare::comparison& c = std::get<compare::comparison>(compared);
  out.compared = true;
  out.line = compare::summary_words(c);
  out.states = c.states.size();
  out.differing = c.differing.size();
  if (c.decision.paired) out.decision_b_less_a = c.decision.b_less_a.median.estimate;
  if (c.decision.a.count) out.a_decision_p99 = c.decision.a.p99;
  if (c.decision.b.count) out.b_decision_p99 = c.decision.b.p99;
  out.a_late = c.a_late.states.size();
  out.b_late = c.b_late.states.size();
  out.a_score = score_of(s.recording, s.server_output);
  out.b_score = score_of(s.other_recording, s.other_server_output);
  if (out.a_score && out.b_score)
    out.line += ", outcome A " + format("%g", *out.a_score) + ", B " + format("%g", *out.b_score);
  return out;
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
