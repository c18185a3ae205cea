// Step-latency benchmark: 1000 steps of the sparring server against the
// agent and against the reference responder, on an idle machine, with one
// and with two CPU hogs per core at the same priority, and on an idle
// machine with states of 20 000 and of 200 000 triples. Prints a table.
//
//   step_latency AGENT REFERENCE SPARRING_SERVER [STEPS]
//
// AGENT may be a command with arguments, split at spaces ("wine agent.exe").
//
// The benchmark asks for no scheduling of its own, so the responders and the
// hogs it starts run with the default slice; the sparring server asks for a
// short one for itself (and passes it on to nothing), so that its own
// wake-ups do not blur what it measures.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/equipment/broken_pipes.h"
#include "tools/equipment/process.h"

namespace {

struct run_figures {
  double median = 0, p99 = 0, max = 0;  // ms over 40
  double cpu_ms_per_step = 0;
  long peak_kib = 0;
  int timeouts = 0;
  int steps = 0;
};

// One row pair of the table: what keeps the cores busy, and what the states
// carry.
struct load {
  const char* name;
  unsigned hogs_per_core;
  int min_count, max_count;  // triples a state
  int steps_divisor;         // big states take fewer steps
};

constexpr load LOADS[] = {
    {"idle", 0, 0, 20, 1},
    {"1 hog/core", 1, 0, 20, 1},
    {"2 hogs/core", 2, 0, 20, 1},
    {"idle, 20 000 triples", 0, 20000, 20000, 5},
    {"idle, 200 000 triples", 0, 200000, 200000, 10},
};

// Where the runs leave their files: a directory of the benchmark's own.
std::string scratch;
bool all_matches_played = true;

pid_t spawn(const std::vector<std::string>& argv, int stdout_fd) {
  pid_t pid = equipment::spawn(argv, stdout_fd);
  if (pid < 0) {
    std::perror(argv[0].c_str());
    std::exit(1);
  }
  return pid;
}

std::FILE* open_or_exit(const std::string& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

// The summary the sparring server wrote, or an empty object when there is
// none (the server's exit status then says why).
nlohmann::json read_summary(const std::string& path) {
  std::ifstream in(path);
  nlohmann::json summary = nlohmann::json::parse(in, nullptr, false);
  return summary.is_object() ? summary : nlohmann::json::object();
}

// False (after saying so) unless the server ended with status 0: only then
// did the responder keep to the protocol and its figures mean anything.
bool server_succeeded(int status, const std::string& responder, const load& l) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "step_latency: the sparring server ended with %s %d against %s (%s)\n",
               WIFEXITED(status) ? "status" : "signal",
               WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), responder.c_str(),
               l.name);
  return false;
}

run_figures play(const std::string& responder, const std::string& server, int steps,
                 const load& l) {
  std::string summary = scratch + "/summary.json";
  std::string printed = scratch + "/printed.txt";
  std::FILE* quiet = open_or_exit("/dev/null", "w");
  pid_t s = spawn({server, "--steps", std::to_string(steps), "--seed", "1", "--min-count",
                   std::to_string(l.min_count), "--max-count", std::to_string(l.max_count),
                   "--summary-json", summary},
                  fileno(quiet));
  std::FILE* out = open_or_exit(printed, "w");
  pid_t r = spawn(equipment::words(responder), fileno(out));
  int status = 0;
  rusage usage{};
  wait4(r, &status, 0, &usage);
  waitpid(s, &status, 0);
  std::fclose(out);
  std::fclose(quiet);
  if (!server_succeeded(status, responder, l)) all_matches_played = false;

  run_figures f;
  nlohmann::json json = read_summary(summary);
  nlohmann::json overshoot = json.value("overshoot_ms", nlohmann::json::object());
  f.steps = json.value("steps_answered", 0);
  f.median = overshoot.value("median", 0.0);
  f.p99 = overshoot.value("p99", 0.0);
  f.max = overshoot.value("max", 0.0);
  double cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  f.cpu_ms_per_step = f.steps ? cpu_s * 1000 / f.steps : 0;
  f.peak_kib = usage.ru_maxrss;
  std::ifstream lines(printed);
  for (std::string line; std::getline(lines, line);) f.timeouts += line == "timeout";
  std::filesystem::remove(summary);
  std::filesystem::remove(printed);
  return f;
}

std::vector<pid_t> start_hogs(unsigned per_core) {
  std::vector<pid_t> hogs;
  for (unsigned i = 0; i < per_core * std::thread::hardware_concurrency(); ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      std::atomic<unsigned long> spins{0};
      while (true) spins.fetch_add(1, std::memory_order_relaxed);
    }
    hogs.push_back(pid);
  }
  return hogs;
}

void stop(const std::vector<pid_t>& hogs) {
  for (pid_t pid : hogs) kill(pid, SIGKILL);
  for (pid_t pid : hogs) waitpid(pid, nullptr, 0);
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

void row(const char* load, const char* who, const run_figures& f, const run_figures& ref) {
  std::printf("| %-21s | %-9s | %6.3f | %6.3f | %6.3f | %8s | %5.3f | %5.1f | %4d of %d |\n",
              load, who, f.median, f.p99, f.max,
              &f == &ref ? "-" : std::to_string(f.median - ref.median).substr(0, 6).c_str(),
              f.cpu_ms_per_step, double(f.peak_kib) / 1024, f.timeouts, f.steps);
}

std::string make_scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "step_latency.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::exit(1);
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  if (argc < 4) {
    std::fprintf(stderr, "usage: step_latency AGENT REFERENCE SPARRING_SERVER [STEPS]\n");
    return 2;
  }
  std::string agent = argv[1], reference = argv[2], server = argv[3];
  int steps = argc > 4 ? std::atoi(argv[4]) : 1000;

  scratch = make_scratch();

  std::printf("step latency, %d steps a run (fewer for big states), on %s, Linux %s\n\n",
              steps, machine().c_str(), kernel().c_str());
  std::printf("| load | responder | over 40 ms median | p99 | max | own cost (median) | CPU ms/step "
              "| peak MiB | timeouts |\n|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  double idle_median = 0;
  std::string added;  // what big states add to the agent's idle median
  for (const load& l : LOADS) {
    int run_steps = std::max(1, steps / l.steps_divisor);
    std::vector<pid_t> hogs = start_hogs(l.hogs_per_core);
    run_figures ref = play(reference, server, run_steps, l);
    run_figures own = play(agent, server, run_steps, l);
    stop(hogs);
    row(l.name, "reference", ref, ref);
    row(l.name, "agent", own, ref);
    std::fflush(stdout);
    if (&l == &LOADS[0]) idle_median = own.median;
    if (l.min_count > 0) {
      char line[128];
      std::snprintf(line, sizeof line, "\n%s: the agent's median is %.3f ms above idle.", l.name,
                    own.median - idle_median);
      added += line;
    }
  }
  std::printf("\nfigures in ms unless marked; \"timeouts\" counts the agent's own \"timeout\" "
              "lines.%s\n", added.c_str());
  std::filesystem::remove_all(scratch);
  return all_matches_played ? 0 : 1;
}
