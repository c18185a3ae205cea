/*
 * Turns two recordings of one seed into a single row of paired figures, and reads the 99th
 * percentile of decision times from one recording alone. A pair is read, compared and then filled
 * in, in that order. A failure at any of these first two stages returns early with the reason in
 * the row's line, before the row is marked as compared.
 */
#include "lib/series/paired_series.h"

#include <cstdio>
#include <variant>

#include "lib/match_compare/comparison.h"
#include "lib/match_compare/outcomes.h"
#include "lib/match_compare/run_reader.h"
#include "lib/match_compare/text_report.h"
#include "lib/transcript/figures.h"

namespace series {
namespace {

// A side's score, when its server told one.
std::optional<double> score_of(const std::optional<outcome::match_outcome>& o) {
  if (o && o->scored()) return o->score;
  return std::nullopt;
}

}  // namespace

// None when the recording cannot be read or when no state has a decision time; states without one
// are left out.
std::optional<double> decision_p99_of(const std::string& recording) {
  std::variant<compare::run, compare::unreadable> read =
      compare::read_run(recording, compare::reading{false});
  const compare::run* run = std::get_if<compare::run>(&read);
  if (!run) return std::nullopt;
  std::vector<double> ms;
  for (const compare::state_run& s : run->states)
    if (s.decision_ms()) ms.push_back(*s.decision_ms());
  if (ms.empty()) return std::nullopt;
  return transcript::figures_of(std::move(ms)).p99;
}

seed_pair compare_pair(std::uint32_t seed, const std::string& recording,
                       const std::string& other_recording) {
  seed_pair out;
  out.seed = seed;
  compare::run a, b;
  // Pointers let one loop fill both runs. It stops at the first unreadable recording, so when both
  // are bad the line tells of the first.
  for (auto [path, run] : {std::pair{&recording, &a}, std::pair{&other_recording, &b}}) {
    // No page: no timelines.
    std::variant<compare::run, compare::unreadable> read =
        compare::read_run(*path, compare::reading{false});
    if (auto* bad = std::get_if<compare::unreadable>(&read)) {
      out.line = "not compared: " + bad->what;
      return out;
    }
    *run = std::move(std::get<compare::run>(read));
  }
  // Declared outside the try block so that the result can still be used after it.
  std::variant<compare::comparison, compare::refusal> compared;
  try {
    compared = compare::compare_runs(a, b, nullptr);
  } catch (const compare::aside_lost& lost) {
    out.line = "not compared: cannot read back the states put aside: " + lost.what;
    return out;
  }
  if (auto* refused = std::get_if<compare::refusal>(&compared)) {
    out.line = "not compared: " + refused->what;
    return out;
  }
  const compare::comparison& c = std::get<compare::comparison>(compared);
  out.compared = true;
  out.line = compare::summary_words(c);
  out.states = c.states.size();
  out.differing = c.differing.size();
  // Each of these stays unset unless there were times to take it from, so a figure of nothing is
  // not mistaken for a real 0.
  if (c.decision.paired) out.decision_b_less_a = c.decision.b_less_a.median.estimate;
  if (c.decision.a.count) out.a_decision_p99 = c.decision.a.p99;
  if (c.decision.b.count) out.b_decision_p99 = c.decision.b.p99;
  out.a_late = c.a_late.states.size();
  out.b_late = c.b_late.states.size();
  // Takes the two paths, not the runs read above.
  compare::outcomes reported = compare::outcomes_beside(recording, other_recording);
  out.a_score = score_of(reported.a);
  out.b_score = score_of(reported.b);
  if (reported.any()) out.outcome_line = compare::outcome_line(reported);
  return out;
}

}  // namespace series
