/*
 * Tells how a match went: as text on standard output, as JSON, and as a progress line redrawn
 * while the match runs. The match calls update after each answered step and clear once play is
 * over, so the printed summary starts on a clean line. The text and the JSON both draw on the same
 * match_summary, and the toy score's outcome appears in either only when a score was kept.
 */
#include "programs/sparring/summary.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "lib/transcript/figures.h"
#include "programs/sparring/toy_objective.h"

namespace sparring {
namespace {

constexpr std::size_t VIOLATIONS_SHOWN = 5;

// "1 state", "2 states".
std::string counted(int n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Fault states are counted apart from states_sent, as they owe no step. A close_unread match of 20
// steps, each answered properly, reads "3 of 3 states sent, then the fault's 2 states".
std::string fault_clause(int fault_states) {
  if (fault_states == 0) return "";
  if (fault_states == 1) return ", then the fault's state";
  return ", then the fault's " + std::to_string(fault_states) + " states";
}

// Seconds on a clock that never steps back; only the difference between two readings means
// anything.
double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void print_summary(const options& o, const match_summary& r) {
  std::printf("sparring-server: seed %u, %s with %d..%d triples, fault %s%s\n", o.seed,
              counted(o.steps, "state").c_str(), o.min_count, o.max_count, fault_name(o.mode),
              o.stock_rule ? ", the stock player's rule checked too" : "");
  std::printf("  play it again    %s\n", play_again_command(o).c_str());
  std::printf("  steps answered   %d of %s sent%s\n", r.steps_answered,
              counted(r.states_sent, "state").c_str(), fault_clause(r.fault_states).c_str());
  std::printf("  (4, 0) steps     %d (chosen by the player or sent for a late decision;"
              " the agent's \"timeout\" lines tell which)\n",
              r.default_steps);
  std::printf("  violations       %zu\n", r.violations.size());
  // With 7 violations, 5 are listed and the next line says "(and 2 more)".
  for (std::size_t i = 0; i < r.violations.size() && i < VIOLATIONS_SHOWN; ++i)
    std::printf("    - %s\n", r.violations[i].c_str());
  if (r.violations.size() > VIOLATIONS_SHOWN)
    std::printf("    (and %zu more)\n", r.violations.size() - VIOLATIONS_SHOWN);
  // Without an answered step there are no times to sum up, so the line is left out. A negative
  // figure is an answer that came before the deadline.
  if (!r.overshoot_ms.empty()) {
    transcript::figures f = transcript::figures_of(r.overshoot_ms);
    std::printf("  over 40 ms       min %.3f  median %.3f  p99 %.3f  max %.3f ms\n", f.min,
                f.median, f.p99, f.max);
  }
  if (!r.agent_ending.empty()) std::printf("  the agent        %s\n", r.agent_ending.c_str());
  std::printf("result: %s\n", result_text(r));
  // The outcome line of the convention every server may use (docs/play.md).
  if (r.toy_score)
    std::printf("outcome score=%lld result=%s\n", static_cast<long long>(*r.toy_score),
                std::string(outcome::result_name(toy_outcome(*r.toy_score).verdict)).c_str());
  // Pushes the summary out before main goes on to the files, whose errors go to standard error.
  std::fflush(stdout);
}

// Both texts are literals, so the pointer stays good after `r` is gone.
const char* result_text(const match_summary& r) {
  return r.kept_protocol() ? "the agent kept to the protocol" : "the agent broke the protocol";
}

transcript::line summary_json(const options& o, const match_summary& r) {
  transcript::line each = transcript::line::array();
  for (double ms : r.overshoot_ms) each.push_back(transcript::three_decimals(ms));
  transcript::line l = match_json(o);
  // Here "violations" is their number, not their texts. A key that match_json had already set
  // would be overwritten.
  l.update({{"states_sent", r.states_sent},
            {"fault_states", r.fault_states},
            {"steps_answered", r.steps_answered},
            {"default_steps", r.default_steps},
            {"violations", r.violations.size()},
            {"went_quiet", r.went_quiet},
            {"overshoot_ms", transcript::figures_json(transcript::figures_of(r.overshoot_ms))},
            // every step's own, in order, so that matches can be taken together
            {"step_overshoot_ms", each}});
  if (r.toy_score) l["outcome"] = outcome::to_json(toy_outcome(*r.toy_score));
  return l;
}

progress_line::progress_line(int steps) : on_terminal_(isatty(STDOUT_FILENO)), steps_(steps) {}

void progress_line::update(const match_summary& r) {
  if (!on_terminal_) return;
  double now = now_s();
  // Redraws at most about ten times a second, which also spares working out the median over all
  // steps so far. After a draw at 5.00 s, a step at 5.05 s is skipped and one at 5.12 s is shown;
  // the last step is shown regardless.
  if (now - last_shown_ < 0.1 && r.steps_answered != steps_) return;
  last_shown_ = now;
  std::printf("\rstep %d/%d  median over 40 ms %.3f ms ", r.steps_answered, steps_,
              transcript::figures_of(r.overshoot_ms).median);
  // The line ends without a newline, so it could sit in the buffer unseen without this flush.
  std::fflush(stdout);
}

void progress_line::clear() {
  if (!on_terminal_) return;
  // Returns to the start of the line and erases to its end.
  std::printf("\r\033[K");
  std::fflush(stdout);
}

}  // namespace sparring
