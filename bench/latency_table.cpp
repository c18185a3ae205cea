/*
 * Plays the responders against the sparring server at every load in LOADS and prints a table row
 * for each, as soon as that load's matches are done. For one load, the matches of all rounds are
 * pooled into a tally per responder, and rows and closing sentences are worked out from those
 * tallies. The sentences about big states need the idle load's median, so the idle load has to
 * come first. The server and the scratch directory must have been set up beforehand with
 * set_up_matches.
 */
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

// Each round plays every responder in `playing` once, in an order that
// turns from round to round, so that a change of the machine's load falls
// on all of them alike.
std::vector<match_tally> play_load(const load& l, const std::vector<responder>& who,
                                   const std::vector<std::size_t>& playing,
                                   const latency_setup& setup) {
  // With 2000 steps and a divisor of 5 this gives 400; 3 steps would divide to 0, so at least one
  // is played.
  int steps = l.big() && setup.big_steps > 0 ? setup.big_steps
                                             : std::max(1, setup.steps / l.steps_divisor);
  // No more rounds than steps, so that no round is left with an empty match.
  int rounds = std::min(setup.rounds, steps);
  // Indexed as `who` is, not as `playing`: a responder that sits out keeps an empty tally.
  std::vector<match_tally> tallies(who.size());
  // The hogs run until this function returns, so the next load starts without them.
  cpu_hogs hogs(l.hogs_per_core);
  for (int r = 0; r < rounds; ++r)
    for (std::size_t k = 0; k < playing.size(); ++k) {
      // With 0, 1 and 3 playing, round 0 goes 0, 1, 3, round 1 goes 1, 3, 0 and round 2 goes 3, 0,
      // 1.
      std::size_t i = playing[(k + std::size_t(r)) % playing.size()];
      // The shares add up to `steps` even when they differ: 10 steps in 4 rounds are played as 2,
      // 3, 2 and 3.
      tallies[i].add(play_match(who[i].command, steps_in_round(steps, rounds, r), l.sizes,
                                !l.big()));
    }
  return tallies;
}

void print_row(const char* load, const char* who, const match_tally& t, const match_tally* best) {
  transcript::figures f = t.figures();
  // Fills two columns, hence the bar inside; it is as wide as the two signed figures that replace
  // it.
  char against[48] = "-      | -     ";
  if (best != nullptr) {
    transcript::figures b = best->figures();
    std::snprintf(against, sizeof against, "%+6.3f | %+6.3f", f.median - b.median, f.p99 - b.p99);
  }
  std::printf("| %-21s | %-9s | %6.3f | %6.3f | %6.3f | %s | %6.3f | %5.1f | %d of %d | %s |\n",
              load, who, f.median, f.p99, f.max, against, t.cpu_ms_per_step(),
              double(t.peak_kib) / 1024, t.timeouts, t.steps, t.machine.text().c_str());
}

// What a load of big states says of the agent against the raw reader.
std::string against_raw(const load& l, const match_tally& agent, const match_tally& raw) {
  char line[192];
  // A raw reader with no CPU time measured gives a ratio of 0.00 instead of a division by zero.
  std::snprintf(line, sizeof line,
                "\n%s: the agent's median is %+.3f ms from the raw reader's, its CPU per step "
                "%.2f times the raw reader's.",
                l.name, agent.figures().median - raw.figures().median,
                raw.cpu_ms_per_step() > 0 ? agent.cpu_ms_per_step() / raw.cpu_ms_per_step() : 0.0);
  return line;
}

}  // namespace

void print_latency_table(const latency_setup& setup) {
  const std::vector<responder> who = {{"spinning", setup.reference + " spin"},
                                      {"best", setup.reference + " best"},
                                      {"raw", setup.reference + " raw"},
                                      {"agent", setup.agent}};
  // Places in `who`, and so in the tallies too; they must change with its order.
  constexpr std::size_t SPINNING = 0, BEST = 1, RAW = 2, AGENT = 3;
  std::string big = setup.big_steps > 0 ? std::to_string(setup.big_steps) + " for each load of big states"
                                        : "fewer steps for big states";
  std::printf("step latency, %d steps a load %s (%s)\n\n", setup.steps,
              rounds_text(setup.rounds).c_str(), big.c_str());
  std::printf("| load | responder | over 40 ms median | p99 | max | against best: median | p99 "
              "| CPU ms/step | peak MiB | timeouts | load avg |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  double idle_median = 0;
  std::string added;  // what big states add to the agent's idle median
  for (const load& l : LOADS) {
    // The raw reader tells only where there is much to read.
    bool big = l.big();
    std::vector<std::size_t> playing = {SPINNING, BEST, AGENT};
    // Goes in ahead of the agent, which keeps the rows in the order of `who`.
    if (big) playing.insert(playing.begin() + 2, RAW);
    std::vector<match_tally> t = play_load(l, who, playing, setup);
    for (std::size_t i : playing)
      print_row(l.name, who[i].name, t[i], i == BEST ? nullptr : &t[BEST]);
    std::fflush(stdout);
    double median = t[AGENT].figures().median;
    // Compares addresses to spot the first load, so `l` must stay a reference.
    if (&l == &LOADS[0]) idle_median = median;
    if (big) {
      char line[128];
      std::snprintf(line, sizeof line, "\n%s: the agent's median is %.3f ms above idle.", l.name,
                    median - idle_median);
      // Held back until the last row is out, as text between rows would break the table.
      added += line + against_raw(l, t[AGENT], t[RAW]);
    }
  }
  std::printf("\nfigures in ms unless marked; \"against best\" is a responder's figure less the "
              "best responder's at the same load; \"timeouts\" counts the agent's own "
              "\"timeout\" lines; \"load avg\" is the machine's load average as the row's "
              "matches began, the benchmark's own hogs and matches included.%s\n\n",
              added.c_str());
}

}  // namespace bench
