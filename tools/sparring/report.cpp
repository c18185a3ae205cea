/*
 * Turns a match_report into what people and programs read: a summary on stdout, a JSON object in a
 * file and a progress line redrawn during the match. All three take their timing statistics from
 * figures, which sorts its own copy of the samples.
 */
#include "tools/sparring/report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace sparring {
namespace {

constexpr std::size_t VIOLATIONS_SHOWN = 5;

// Picks an actual sample, without interpolation. With 5 samples, 0.5 gives ceil(2.5) = rank 3,
// index 2, and 0.99 gives rank 5, index 4; with 10, the median is the lower of the middle two. The
// list must be sorted and not empty, or the clamp's bounds would cross.
double nearest_rank(const std::vector<double>& sorted, double fraction) {
  std::size_t rank = std::size_t(std::ceil(fraction * double(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

overshoot_figures figures(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples.front(), nearest_rank(samples, 0.5), nearest_rank(samples, 0.99),
          samples.back()};
}

void print_summary(const options& o, const match_report& r) {
  std::printf("sparring-server: seed %u, %d states with 0..%d triples, fault %s\n", o.seed,
              o.steps, o.max_count, fault_name(o.mode));
  std::printf("  steps answered   %d of %d states sent\n", r.steps_answered, r.states_sent);
  std::printf("  (4, 0) steps     %d (the default step; the decision also draws it now and then)\n",
              r.default_steps);
  std::printf("  violations       %zu\n", r.violations.size());
  for (std::size_t i = 0; i < r.violations.size() && i < VIOLATIONS_SHOWN; ++i)
    std::printf("    - %s\n", r.violations[i].c_str());
  // The test also keeps the unsigned subtraction from wrapping. Seven violations print five and
  // "(and 2 more)".
  if (r.violations.size() > VIOLATIONS_SHOWN)
    std::printf("    (and %zu more)\n", r.violations.size() - VIOLATIONS_SHOWN);
  if (!r.overshoot_ms.empty()) {
    overshoot_figures f = figures(r.overshoot_ms);
    std::printf("  over 40 ms       min %.3f  median %.3f  p99 %.3f  max %.3f ms\n", f.min,
                f.median, f.p99, f.max);
  }
  if (!r.agent_ending.empty()) std::printf("  the agent        %s\n", r.agent_ending.c_str());
  std::printf("result: %s\n", r.kept_protocol() ? "the agent kept to the protocol"
                                                : "the agent broke the protocol");
  std::fflush(stdout);
}

bool write_summary_json(const std::string& path, const match_report& r) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  overshoot_figures o = figures(r.overshoot_ms);
  std::fprintf(f,
               "{\"states_sent\":%d,\"steps_answered\":%d,\"default_steps\":%d,"
               "\"violations\":%zu,\"went_quiet\":%s,\"overshoot_ms\":{\"min\":%.4f,"
               "\"median\":%.4f,\"p99\":%.4f,\"max\":%.4f}}\n",
               r.states_sent, r.steps_answered, r.default_steps, r.violations.size(),
               r.went_quiet ? "true" : "false", o.min, o.median, o.p99, o.max);
  // The text may sit in the buffer until now, so a failed write, as on a full disk, can first show
  // up when closing.
  return std::fclose(f) == 0;
}

// Output sent to a file or pipe gets no progress line, and so no carriage returns or escape codes.
progress_line::progress_line(int steps) : on_terminal_(isatty(STDOUT_FILENO)), steps_(steps) {}

void progress_line::update(const match_report& r) {
  if (!on_terminal_) return;
  double now = now_s();
  // Redraws at most ten times a second, since each redraw copies and sorts all samples so far. The
  // last step is exempt, so the line ends on the full count.
  if (now - last_shown_ < 0.1 && r.steps_answered != steps_) return;
  last_shown_ = now;
  std::printf("\rstep %d/%d  median over 40 ms %.3f ms ", r.steps_answered, steps_,
              figures(r.overshoot_ms).median);
  // The line has no newline, so a line-buffered terminal would not show it without the flush.
  std::fflush(stdout);
}

void progress_line::clear() {
  if (!on_terminal_) return;
  std::printf("\r\033[K");
  std::fflush(stdout);
}

}  // namespace sparring
