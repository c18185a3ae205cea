#include "bench/latency_table.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/loads.h"
#include "bench/sparring_matches.h"

namespace bench {
namespace {

struct responder {
  const char* name;
  std::string command;
};

// A responder's matches at one load, put together.
struct tally {
  std::vector<double> over_ms;
  transcript::figures single;  // the summary of a match without a transcript
  double cpu_s = 0;
  long peak_kib = 0;
  int timeouts = 0;
  int steps = 0;

  void add(const match_run& run) {
    for (const step_sample& s : run.steps) over_ms.push_back(s.over_ms);
    single = run.over_ms;
    cpu_s += run.cpu_s;
    peak_kib = std::max(peak_kib, run.peak_kib);
    timeouts += run.timeouts;
    steps += run.steps_answered;
  }

  transcript::figures figures() const {
    return over_ms.empty() ? single : transcript::figures_of(over_ms);
  }
};

// Each round plays every responder once, in an order that turns from round
// to round, so that a change of the machine's load falls on all of them
// alike.
std::vector<tally> play_load(const load& l, const std::vector<responder>& who,
                             const latency_setup& setup) {
  int steps = std::max(1, setup.steps / l.steps_divisor);
  int rounds = l.in_rounds() ? std::min(setup.rounds, steps) : 1;
  std::vector<tally> tallies(who.size());
  cpu_hogs hogs(l.hogs_per_core);
  for (int r = 0; r < rounds; ++r)
    for (std::size_t k = 0; k < who.size(); ++k) {
      std::size_t i = (k + std::size_t(r)) % who.size();
      tallies[i].add(play_match(who[i].command, steps_in_round(steps, rounds, r), l.sizes,
                                l.in_rounds()));
    }
  return tallies;
}

void print_row(const char* load, const char* who, const tally& t, const tally* best) {
  transcript::figures f = t.figures();
  char against[48] = "-      | -     ";
  if (best != nullptr) {
    transcript::figures b = best->figures();
    std::snprintf(against, sizeof against, "%+6.3f | %+6.3f", f.median - b.median, f.p99 - b.p99);
  }
  std::printf("| %-21s | %-9s | %6.3f | %6.3f | %6.3f | %s | %6.3f | %5.1f | %d of %d |\n", load,
              who, f.median, f.p99, f.max, against, t.steps ? t.cpu_s * 1000 / t.steps : 0.0,
              double(t.peak_kib) / 1024, t.timeouts, t.steps);
}

}  // namespace

void print_latency_table(const latency_setup& setup) {
  const std::vector<responder> who = {{"spinning", setup.reference + " spin"},
                                      {"best", setup.reference + " best"},
                                      {"agent", setup.agent}};
  constexpr std::size_t SPINNING = 0, BEST = 1, AGENT = 2;
  std::printf("step latency, %d steps a load %s (fewer steps for big states, in one match)\n\n",
              setup.steps, rounds_text(setup.rounds).c_str());
  std::printf("| load | responder | over 40 ms median | p99 | max | against best: median | p99 "
              "| CPU ms/step | peak MiB | timeouts |\n"
              "|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  double idle_median = 0;
  std::string added;  // what big states add to the agent's idle median
  for (const load& l : LOADS) {
    std::vector<tally> t = play_load(l, who, setup);
    print_row(l.name, who[SPINNING].name, t[SPINNING], &t[BEST]);
    print_row(l.name, who[BEST].name, t[BEST], nullptr);
    print_row(l.name, who[AGENT].name, t[AGENT], &t[BEST]);
    std::fflush(stdout);
    double median = t[AGENT].figures().median;
    if (&l == &LOADS[0]) idle_median = median;
    if (l.sizes.min_count > 0) {
      char line[128];
      std::snprintf(line, sizeof line, "\n%s: the agent's median is %.3f ms above idle.", l.name,
                    median - idle_median);
      added += line;
    }
  }
  std::printf("\nfigures in ms unless marked; \"against best\" is a responder's figure less the "
              "best responder's at the same load; \"timeouts\" counts the agent's own "
              "\"timeout\" lines.%s\n\n",
              added.c_str());
}

}  // namespace bench
