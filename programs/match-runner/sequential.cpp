/*
 * Feeds compared pairs of matches to a sequential test and puts its progress and decision into
 * words. The caller hands pairs to take in seed order; each usable gain goes to the test and into
 * the lists that the final figures and the series page are made from. Once the test has decided,
 * later pairs change nothing. result_lines, path and status read the state without changing it, so
 * they can be called in any order after the row.
 */
#include "programs/match-runner/sequential.h"

#include <cstdio>

#include "lib/paired/over_seeds.h"

namespace runner {
namespace {

// Takes one number a pattern, which is why longer lines are joined from several calls. Text past
// 79 characters is cut off, not written beyond the buffer.
std::string format(const char* pattern, double x) {
  char text[80];
  std::snprintf(text, sizeof text, pattern, x);
  return text;
}

// The test may take as many seeds as there are matches. That limit is set in a copy, as the
// command line's settings hold no such figure themselves.
paired::sequential_settings settings_of(const settings& s) {
  paired::sequential_settings t = s.test;
  t.max_seeds = std::size_t(s.count());
  return t;
}

// What the gain is, in words.
std::string gain_words(const std::string& what) {
  // A gain above 0 speaks for B in every case: a higher score is better, so it is B less A, while
  // fewer late steps and shorter times are better, so those are A less B.
  if (what == "outcome") return "B's score less A's";
  if (what == "late") return "A's late steps less B's";
  return "A's median decision time less B's, ms";
}

}  // namespace

sequential_run::sequential_run(const settings& s) : what_(s.sequential), test_(settings_of(s)) {}

std::string sequential_run::take(const seed_pair& p) {
  std::string head = "sequential, seed " + std::to_string(p.seed) + ": ";
  // Pairs that were under way when the decision fell may still arrive. They get no line and are
  // not counted, not even as skipped.
  if (decided()) return "";
  std::optional<double> gain = series::gain_of(what_, p);
  if (!gain) {
    ++skipped_;
    return head + "not taken: " +
           (p.compared ? "no " + what_ + " of both matches" : std::string("the pair was not compared")) +
           "\n";
  }
  // These three go together: path hands out the seeds beside the test's own path, and the mean in
  // result_lines is over the gains. A pair not taken enters none of them.
  gains_.push_back(*gain);
  seeds_.push_back(p.seed);
  test_.add(*gain);
  std::string line = head + format("gain %+g", *gain) + format(", ratio %.3f", test_.ratio()) +
                     format(" (bounds %.3f", test_.lower()) + format(" and %.3f), ", test_.upper()) +
                     std::to_string(test_.seeds()) + (test_.seeds() == 1 ? " seed" : " seeds");
  // Asked again after the add, so the verdict stands on the line of the very seed that brought it.
  if (decided()) line += std::string(": ") + paired::verdict_words(test_.state()) + beyond_words();
  return line + "\n";
}

series::test_path sequential_run::path(bool every_seed_played) const {
  const paired::sequential_settings& s = test_.settings();
  paired::verdict v = test_.state();
  // Out of seeds is said only in what is returned; the test itself stays open, and status still
  // gives NOT_DECIDED.
  if (v == paired::verdict::open && every_seed_played) v = paired::verdict::out_of_seeds;
  return {what_, paired::verdict_words(v), s.margin, s.alpha, s.beta, test_.lower(), test_.upper(),
          seeds_, test_.path()};
}

std::string sequential_run::result_lines(bool every_seed_played) const {
  const paired::sequential_settings& s = test_.settings();
  paired::verdict v = test_.state();
  if (v == paired::verdict::open && every_seed_played) v = paired::verdict::out_of_seeds;
  std::string out = "sequential test on " + what_ + " (gain: " + gain_words(what_) +
                    format("; margin %g", s.margin) + format(", alpha %g", s.alpha) +
                    format(", beta %g): ", s.beta) + paired::verdict_words(v) + " after " +
                    std::to_string(test_.seeds()) + (test_.seeds() == 1 ? " seed" : " seeds");
  if (skipped_) out += " (" + std::to_string(skipped_) + " not taken)";
  out += format(", ratio %.3f", test_.ratio()) + format(" (bounds %.3f", test_.lower()) +
         format(" and %.3f)", test_.upper()) + beyond_words() + "\n";
  if (!gains_.empty()) {
    paired::over_seeds f = paired::figures_over_seeds(gains_, paired::better_when::higher);
    out += format("  gain a seed: mean %+.3f", f.mean.estimate) +
           format(" (95 %% %.3f", f.mean.low) + format(" to %.3f", f.mean.high) +
           ", by bootstrap over the seeds taken; an interval after a test that stopped early "
           "leans towards its decision)\n";
  }
  // Asks the test, not v, so the hint also appears when v has just been turned into out_of_seeds.
  if (test_.state() == paired::verdict::open)
    out += "  not decided: about " + std::to_string(test_.more_seeds()) +
           " more seeds would decide it, at the gains seen so far\n";
  return out;
}

std::string sequential_run::beyond_words() const {
  paired::verdict v = test_.state();
  // A ratio at or past a bound explains the decision by itself. With bounds -2.944 and 2.944, a
  // ratio of 1.2 explains none, so a decision there came from the mean gain.
  bool between = test_.ratio() < test_.upper() && test_.ratio() > test_.lower();
  if ((v == paired::verdict::for_b || v == paired::verdict::against_b) && between)
    return format(", the mean gain %+g far beyond either hypothesis", test_.mean());
  return "";
}

// An open test and one out of seeds both fall to the default. The statuses leave 1 and 2 free,
// which a row uses for broken protocol and for a bad command line.
int sequential_run::status() const {
  switch (test_.state()) {
    case paired::verdict::for_b: return DECIDED_FOR_B;
    case paired::verdict::against_b: return DECIDED_AGAINST_B;
    default: return NOT_DECIDED;
  }
}

}  // namespace runner
