// Step-latency benchmark: the sparring server against the agent, against
// the best responder known and against a spinning one, on an idle machine,
// with one and with two CPU hogs per core at the same priority, and on an
// idle machine with states of 20 000 and of 200 000 triples; then the usable
// budget, the share of late steps of players that leave a margin m of their
// 40 ms. Prints both tables.
//
//   step_latency [--steps N] [--budget-steps N] [--rounds N]
//                AGENT REFERENCE SPARRING_SERVER BUDGET_PLAYER [OFFERING_BUDGET_PLAYER]
//
// AGENT may be a command with arguments, split at spaces ("wine agent.exe").
// --steps (2000) and --budget-steps (2000) are a load's steps for each
// responder, or player, in the two tables; 0 leaves a table out. Every load
// is played in --rounds (4) rounds of matches, the responders taking turns.
//
// The benchmark asks for no scheduling of its own, so the spinning responder,
// the agents and the hogs it starts run with the default slice unless they
// ask for another (the agent and the best responder ask for a short one);
// the sparring server asks for a short one for itself (and passes it on to
// nothing), so that its own wake-ups do not blur what it measures.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/utsname.h>
#include <thread>
#include <vector>

#include "bench/budget_table.h"
#include "bench/latency_table.h"
#include "bench/sparring_matches.h"
#include "lib/equipment/broken_pipes.h"

namespace {

constexpr const char* USAGE =
    "usage: step_latency [--steps N] [--budget-steps N] [--rounds N] AGENT REFERENCE "
    "SPARRING_SERVER BUDGET_PLAYER [OFFERING_BUDGET_PLAYER]";

struct options {
  int steps = 2000;
  int budget_steps = 2000;
  int rounds = 4;
  std::vector<std::string> programs;
};

constexpr int MOST_STEPS = 1000000;

// A bad command line: one line on standard error, and status 2.
[[noreturn]] void refuse(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::exit(2);
}

int whole_number(std::string_view name, std::string_view text, int low) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < low || value > MOST_STEPS)
    refuse("step_latency: " + std::string(name) + " takes a whole number from " +
           std::to_string(low) + " to " + std::to_string(MOST_STEPS) + ", not \"" +
           std::string(text) + "\"");
  return value;
}

// Options as "--name N" or "--name=N", anywhere among the programs.
options read_options(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word.rfind("--", 0) != 0) {
      o.programs.emplace_back(word);
      continue;
    }
    std::string_view name = word.substr(0, word.find('='));
    std::string_view value;
    if (name.size() < word.size())
      value = word.substr(name.size() + 1);
    else if (i + 1 < argc)
      value = argv[++i];
    else
      refuse("step_latency: " + std::string(name) + " wants a value");
    if (name == "--steps")
      o.steps = whole_number(name, value, 0);
    else if (name == "--budget-steps")
      o.budget_steps = whole_number(name, value, 0);
    else if (name == "--rounds")
      o.rounds = whole_number(name, value, 1);
    else
      refuse("step_latency: unknown option " + std::string(name));
  }
  if (o.programs.size() < 4 || o.programs.size() > 5) refuse(USAGE);
  return o;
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
  options o = read_options(argc, argv);
  bench::set_up_matches(o.programs[2]);
  std::printf("on %s, Linux %s\n\n", machine().c_str(), kernel().c_str());
  if (o.steps > 0) bench::print_latency_table({o.programs[0], o.programs[1], o.steps, o.rounds});
  if (o.budget_steps > 0)
    bench::print_budget_table({o.programs[3], o.programs.size() > 4 ? o.programs[4] : "",
                               o.budget_steps, o.rounds});
  bench::clean_up_matches();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) bench::fail("standard output: cannot write");
  return bench::all_matches_played() ? 0 : 1;
}
