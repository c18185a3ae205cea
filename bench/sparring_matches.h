// The benchmark's matches: the sparring server against one responder, with
// what the server measured and what the responder cost, and the CPU hogs
// that keep the cores busy meanwhile.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "lib/transcript/figures.h"
#include "link/layouts.h"

namespace bench {

// The triples a state carries: from min_count to max_count, drawn.
struct state_sizes {
  int min_count, max_count;
};

struct step_sample {
  std::int64_t index;
  double over_ms;  // the step's latency as the server measured it, minus 40 ms
  step_pair step;  // only from a match played with a transcript
};

struct match_run {
  std::vector<step_sample> steps;
  transcript::figures over_ms;     // the server's summary
  int steps_answered = 0;
  double cpu_s = 0;  // the responder's, user and system
  long peak_kib = 0;
  int timeouts = 0;  // the responder's own "timeout" lines
  // The machine's load average over the last minute as the match began: the
  // benchmark shares the machine with whatever else runs.
  double load_average = 0;
};

// The lowest and highest load average of a row's matches, printed beside
// its figures ("3.1-7.4").
struct load_range {
  double low = 0, high = 0;
  bool any = false;
  void add(double load);
  std::string text() const;
};

// A responder's matches at one load, put together.
struct match_tally {
  std::vector<double> over_ms;
  transcript::figures single;  // the last summary, should no match list its steps
  double cpu_s = 0;
  long peak_kib = 0;
  int timeouts = 0;
  int steps = 0;
  load_range machine;

  void add(const match_run& run);
  transcript::figures figures() const;
  double cpu_ms_per_step() const { return steps ? cpu_s * 1000 / steps : 0.0; }
};

// Where the server is, and where the matches leave their files: a directory
// of the benchmark's own, removed at the end however it comes.
void set_up_matches(const std::string& server);
void clean_up_matches();

// Plays `steps` states against `responder` (a command, split at spaces).
// With `per_step` the server keeps a transcript, from which come every
// step's figures and step; big states do without, as their lines would
// take the server longer to write than the agent takes to answer, and
// their steps' figures come from the server's summary.
match_run play_match(const std::string& responder, int steps, state_sizes sizes, bool per_step);

// The steps of round `round` (from 0) when `total` are played in `rounds`:
// as even a share as whole steps allow.
inline int steps_in_round(int total, int rounds, int round) {
  return int((long long)total * (round + 1) / rounds - (long long)total * round / rounds);
}

// How a table's heading says it: "in 4 interleaved rounds", "in one round".
inline std::string rounds_text(int rounds) {
  return rounds == 1 ? "in one round" : "in " + std::to_string(rounds) + " interleaved rounds";
}

// Whether every match so far ended as it should: only then do the figures
// mean anything.
bool all_matches_played();

// The one line of a benchmark that cannot go on, then exit 2; hogs and
// scratch files go with it.
[[noreturn]] void fail(const std::string& what);

// `per_core` busy processes for every core, at the benchmark's priority,
// for as long as the object lives (or the benchmark: they die with it).
class cpu_hogs {
 public:
  explicit cpu_hogs(unsigned per_core);
  ~cpu_hogs();
  cpu_hogs(const cpu_hogs&) = delete;
  cpu_hogs& operator=(const cpu_hogs&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace bench
