// Step-latency benchmark: 1000 steps of the sparring server against the
// agent and against the reference responder, on an idle machine and with
// every core kept busy by a CPU hog at the same priority. Prints a table.
//
//   step_latency AGENT REFERENCE SPARRING_SERVER [STEPS]
//
// AGENT may be a command with arguments, split at spaces ("wine agent.exe").
#include <atomic>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

struct run_figures {
  double median = 0, p99 = 0, max = 0;  // ms over 40
  double cpu_ms_per_step = 0;
  long peak_kib = 0;
  int timeouts = 0;
  int steps = 0;
};

pid_t spawn(const std::vector<std::string>& argv, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The sparring server's --summary-json; an empty object when it wrote none.
nlohmann::json read_summary(const std::string& path) {
  std::ifstream in(path);
  nlohmann::json summary = nlohmann::json::parse(in, nullptr, false);
  return summary.is_object() ? summary : nlohmann::json::object();
}

std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < command.size()) {
    std::size_t end = command.find(' ', at);
    if (end == std::string::npos) end = command.size();
    if (end > at) out.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

run_figures play(const std::string& responder, const std::string& server, int steps) {
  std::string dir = std::filesystem::temp_directory_path().string();
  std::string summary = dir + "/step_latency_summary.json";
  std::string printed = dir + "/step_latency_printed.txt";
  std::FILE* quiet = std::fopen("/dev/null", "w");
  pid_t s = spawn({server, "--steps", std::to_string(steps), "--seed", "1", "--summary-json",
                   summary},
                  fileno(quiet));
  std::FILE* out = std::fopen(printed.c_str(), "w");
  pid_t r = spawn(words(responder), fileno(out));
  int status = 0;
  rusage usage{};
  wait4(r, &status, 0, &usage);
  waitpid(s, &status, 0);
  std::fclose(out);
  std::fclose(quiet);

  run_figures f;
  nlohmann::json figures = read_summary(summary);
  nlohmann::json over = figures.value("overshoot_ms", nlohmann::json::object());
  f.steps = figures.value("steps_answered", 0);
  f.median = over.value("median", 0.0);
  f.p99 = over.value("p99", 0.0);
  f.max = over.value("max", 0.0);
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

std::vector<pid_t> start_hogs() {
  std::vector<pid_t> hogs;
  for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) {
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
  std::printf("| %-4s | %-9s | %6.3f | %6.3f | %6.3f | %8s | %5.3f | %5.1f | %4d of %d |\n", load,
              who, f.median, f.p99, f.max,
              &f == &ref ? "-" : std::to_string(f.median - ref.median).substr(0, 6).c_str(),
              f.cpu_ms_per_step, double(f.peak_kib) / 1024, f.timeouts, f.steps);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: step_latency AGENT REFERENCE SPARRING_SERVER [STEPS]\n");
    return 2;
  }
  std::string agent = argv[1], reference = argv[2], server = argv[3];
  int steps = argc > 4 ? std::atoi(argv[4]) : 1000;

  std::printf("step latency, %d steps a run, on %s\n\n", steps, machine().c_str());
  std::printf("| load | responder | over 40 ms median | p99 | max | own cost (median) | CPU ms/step "
              "| peak MiB | timeouts |\n|---|---|---|---|---|---|---|---|---|\n");
  for (const char* load : {"idle", "busy"}) {
    std::vector<pid_t> hogs = std::string(load) == "busy" ? start_hogs() : std::vector<pid_t>{};
    run_figures ref = play(reference, server, steps);
    run_figures own = play(agent, server, steps);
    stop(hogs);
    row(load, "reference", ref, ref);
    row(load, "agent", own, ref);
  }
  std::printf("\nfigures in ms unless marked; \"timeouts\" counts the agent's own \"timeout\" "
              "lines.\n");
  return 0;
}
