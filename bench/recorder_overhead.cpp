// Recorder-overhead benchmark: the sparring server against the agent and
// against the same agent recording its matches (NAME-recorder), in
// interleaved rounds, idle and with one CPU hog per core, then idle with
// states of 20 000 and of 200 000 triples (fewer steps);
// prints each one's latency over 40 ms and CPU, and what recording adds.
//
//   recorder_overhead AGENT RECORDER SPARRING_SERVER [STEPS [ROUNDS [BIG_STEPS]]]
//
// STEPS (2000) are a load's steps for each of the two, played in ROUNDS (4)
// rounds that take turns; a load of big states takes a fifth or a tenth of
// them, or BIG_STEPS if given. The recording goes to a file in the system's
// temporary directory, made afresh by every match and removed at the end.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/loads.h"
#include "bench/sparring_matches.h"
#include "lib/equipment/broken_pipes.h"
#include "lib/options/numbers.h"

namespace {

constexpr const char* USAGE =
    "usage: recorder_overhead AGENT RECORDER SPARRING_SERVER [STEPS [ROUNDS [BIG_STEPS]]]";

int whole_number(const char* text, int low) {
  std::string_view t = text;
  int value = 0;
  if (!command_line::whole_number(t, value) || value < low || value > 1000000)
    bench::fail("recorder_overhead: \"" + std::string(t) + "\" is no whole number from " +
                std::to_string(low) + " to 1000000");
  return value;
}

void print_row(const char* load, const char* who, const bench::match_tally& t) {
  transcript::figures f = t.figures();
  std::printf("| %-21s | %-8s | %6.3f | %6.3f | %6.3f | %6.3f | %d of %d | %s |\n", load, who,
              f.median, f.p99, f.max, t.cpu_ms_per_step(), t.timeouts, t.steps,
              t.machine.text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  if (argc < 4 || argc > 7) {
    std::fprintf(stderr, "%s\n", USAGE);
    return 2;
  }
  int steps = argc > 4 ? whole_number(argv[4], 1) : 2000;
  int rounds = argc > 5 ? whole_number(argv[5], 1) : 4;
  int big_steps = argc > 6 ? whole_number(argv[6], 1) : 0;
  std::string recording =
      (std::filesystem::temp_directory_path() / "recorder_overhead.jsonl").string();
  const std::string who[] = {argv[1], std::string(argv[2]) + " " + recording};
  const char* names[] = {"agent", "recorder"};
  bench::set_up_matches(argv[3]);
  std::string big = big_steps > 0 ? std::to_string(big_steps) + " for each load of big states"
                                  : "fewer for big states";
  std::printf("recorder overhead, %d steps a load each (%s), %s\n\n", steps, big.c_str(),
              bench::rounds_text(rounds).c_str());
  std::printf("| load | program | over 40 ms median | p99 | max | CPU ms/step | timeouts "
              "| load avg |\n|---|---|---|---|---|---|---|---|\n");
  std::string verdicts;
  for (const bench::load& l : bench::LOADS) {
    if (l.hogs_per_core > 1) continue;  // idle, one hog per core, and big states idle
    // Big states take fewer steps, as in the step-latency table.
    int load_steps = l.big() && big_steps > 0 ? big_steps : std::max(1, steps / l.steps_divisor);
    int load_rounds = std::min(rounds, load_steps);
    bench::match_tally t[2];
    bench::cpu_hogs hogs(l.hogs_per_core);
    for (int r = 0; r < load_rounds; ++r)
      for (int k = 0; k < 2; ++k) {
        int i = (k + r) % 2;
        t[i].add(bench::play_match(who[i], bench::steps_in_round(load_steps, load_rounds, r),
                                   l.sizes, !l.big()));
      }
    for (int i = 0; i < 2; ++i) print_row(l.name, names[i], t[i]);
    char line[128];
    std::snprintf(line, sizeof line, "\n%s: the recorder's median is %+.3f ms from the agent's.",
                  l.name, t[1].figures().median - t[0].figures().median);
    verdicts += line;
    std::fflush(stdout);
  }
  std::printf("\nfigures in ms over the 40 ms deadline, as the server measured them; \"load "
              "avg\" is the machine's load average as the row's matches began.%s\n",
              verdicts.c_str());
  bench::clean_up_matches();
  std::error_code ignored;
  std::filesystem::remove(recording, ignored);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) bench::fail("standard output: cannot write");
  return bench::all_matches_played() ? 0 : 1;
}
