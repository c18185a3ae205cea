// Step-latency benchmark: the sparring server against the agent, against
// the best responder known and against a spinning one, on an idle machine,
// with one and with two CPU hogs per core at the same priority, and on an
// idle machine with states of 20 000 and of 200 000 triples; then the usable
// budget, the share of late steps of players that leave a margin m of their
// 40 ms. Prints both tables.
//
//   step_latency [--steps N] [--big-steps N] [--budget-steps N] [--rounds N]
//                AGENT REFERENCE SPARRING_SERVER BUDGET_PLAYER [OFFERING_BUDGET_PLAYER]
//
// AGENT may be a command with arguments, split at spaces ("wine agent.exe").
// --steps (2000) and --budget-steps (2000) are a load's steps for each
// responder, or player, in the two tables; 0 leaves a table out. A load of
// big states takes a fifth or a tenth of --steps, or --big-steps if given.
// Every load is played in --rounds (4) rounds of matches, the responders
// taking turns.
//
// The benchmark asks for no scheduling of its own, so the spinning responder,
// the agents and the hogs it starts run with the default slice unless they
// ask for another (the agent and the best responder ask for a short one);
// the sparring server asks for a short one for itself (and passes it on to
// nothing), so that its own wake-ups do not blur what it measures.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <vector>

#include "bench/budget_table.h"
#include "bench/latency_table.h"
#include "bench/sparring_matches.h"
#include "lib/equipment/broken_pipes.h"
#include "lib/options/command_line.h"

namespace {

struct options {
  int steps = 2000;
  int big_steps = 0;  // a fifth or a tenth of steps
  int budget_steps = 2000;
  int rounds = 4;
};

constexpr int MOST_STEPS = 1000000;

template <int options::*FIELD, int LOW>
const char* apply_count(options& o, const char* value) {
  int n = 0;
  if (!command_line::whole_number(value, n) || n < LOW || n > MOST_STEPS)
    return LOW == 0 ? "takes a whole number from 0 to 1000000"
                    : "takes a whole number from 1 to 1000000";
  o.*FIELD = n;
  return nullptr;
}

constexpr command_line::option<options> OPTIONS[] = {
    {"--steps", "N", "steps per responder and load, latency table (default 2000)",
     apply_count<&options::steps, 0>},
    {"--big-steps", "N", "steps per responder, each big-state load (default --steps / 5 or / 10)",
     apply_count<&options::big_steps, 1>},
    {"--budget-steps", "N", "steps per player and load, budget table (default 2000)",
     apply_count<&options::budget_steps, 0>},
    {"--rounds", "N", "rounds of matches of each load (default 4)",
     apply_count<&options::rounds, 1>},
};

void print_usage() {
  std::printf(
      "usage: step_latency %s\n"
      "                    AGENT REFERENCE SPARRING_SERVER BUDGET_PLAYER\n"
      "                    [OFFERING_BUDGET_PLAYER]\n"
      "\n",
      command_line::synopsis<options>(OPTIONS).c_str());
  command_line::print_options<options>(stdout, OPTIONS, 17);
}

std::string kernel() {
  utsname names{};
  return uname(&names) == 0 ? names.release : "unknown";
}

std::string machine() {
  std::ifstream cpu("/proc/cpuinfo");
  std::string model = "unknown processor";
  for (std::string line; std::getline(cpu, line);)
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  command_line::reading<options> r = command_line::parse<options>(OPTIONS, argc, argv, 5);
  if (r.help) {
    print_usage();
    if (std::fflush(stdout) != 0) bench::fail("standard output: cannot write");
    return 0;
  }
  if (r.error.empty() && r.words.size() < 4) r.error = "names fewer than four programs";
  if (!r.error.empty()) {
    command_line::refuse("step_latency", r.error);
    return 2;
  }
  const options& o = r.settings;
  const std::vector<std::string>& programs = r.words;
  bench::set_up_matches(programs[2]);
  std::printf("on %s, Linux %s\n\n", machine().c_str(), kernel().c_str());
  if (o.steps > 0) bench::print_latency_table({programs[0], programs[1], o.steps, o.big_steps, o.rounds});
  if (o.budget_steps > 0)
    bench::print_budget_table({programs[3], programs.size() > 4 ? programs[4] : "",
                               o.budget_steps, o.rounds});
  bench::clean_up_matches();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) bench::fail("standard output: cannot write");
  return bench::all_matches_played() ? 0 : 1;
}
