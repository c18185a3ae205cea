#include "programs/match-runner/compared.h"

#include <cstdio>
#include <variant>

#include "lib/outcome/outcome.h"
#include "lib/paired/over_seeds.h"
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

// "mean +0.250 (95 % -0.100 to 0.600)"
std::string mean_words(const paired::interval& i, const char* unit) {
  return format("mean %+.3f", i.estimate) + unit + format(" (95 %% %.3f", i.low) +
         format(" to %.3f)", i.high);
}

std::string tally_words(const paired::seed_tally& t, const char* better, const char* worse) {
  return std::string("B ") + better + " on " + std::to_string(t.better) + ", the same on " +
         std::to_string(t.same) + ", " + worse + " on " + std::to_string(t.worse);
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
  std::vector<double> differing, decision, late, score;
  std::size_t states = 0, steps = 0;
  for (const seed_pair& p : pairs) {
    if (!p.compared) continue;
    states += p.states;
    steps += p.differing;
    differing.push_back(double(p.differing));
    if (p.decision_b_less_a) decision.push_back(*p.decision_b_less_a);
    late.push_back(double(p.b_late) - double(p.a_late));
    if (p.a_score && p.b_score) score.push_back(*p.b_score - *p.a_score);
  }
  if (differing.empty()) return "";
  using paired::better_when;
  std::string out = "compared, all " + std::to_string(differing.size()) +
                    " seeds, each seed once (95 % intervals by bootstrap over the seeds):\n";
  paired::over_seeds d = paired::figures_over_seeds(differing, better_when::lower);
  out += "  differing steps  " + format("mean %.3f", d.mean.estimate) +
         format(" (95 %% %.3f", d.mean.low) + format(" to %.3f) a seed, ", d.mean.high) +
         std::to_string(steps) + " of " + std::to_string(states) + " steps in all\n";
  if (!decision.empty()) {
    paired::over_seeds t = paired::figures_over_seeds(decision, better_when::lower);
    out += "  decision time    B - A of each seed's median: " + mean_words(t.mean, " ms") +
           format(", median %+.3f ms; ", t.median.estimate) + tally_words(t.tally, "faster", "slower") +
           "\n";
  }
  paired::over_seeds l = paired::figures_over_seeds(late, better_when::lower);
  out += "  late steps       B - A " + mean_words(l.mean, "") + " a seed; " +
         tally_words(l.tally, "fewer", "more") + "\n";
  if (score.empty()) {
    out += "  outcome          none: the server told no score of both matches of any seed\n";
  } else {
    paired::over_seeds o = paired::figures_over_seeds(score, better_when::higher);
    out += "  outcome          B - A " + mean_words(o.mean, "") + " a seed, over " +
           std::to_string(score.size()) + " seeds; " + tally_words(o.tally, "better", "worse") + "\n";
  }
  return out;
}

}  // namespace runner
