#include "bench/sparring_matches.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>

#include <nlohmann/json.hpp>

#include "agent/step_rules.h"
#include "lib/equipment/process.h"
#include "lib/transcript/read.h"

namespace bench {
namespace {

std::string server_program;
std::string scratch;  // empty until made, and again once removed
bool every_match_played = true;
std::vector<pid_t> running;  // the present match's programs, not yet reaped
volatile std::sig_atomic_t stopped_by = 0;

extern "C" void note_signal(int signal) { stopped_by = signal; }

// An interrupted benchmark ends as a failed one does, with its line, its
// matches ended and its files removed; the waits below notice the signal.
void stop_on_signals() {
  struct sigaction on {};
  on.sa_handler = note_signal;
  sigemptyset(&on.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &on, nullptr);
}

void check_signals() {
  if (stopped_by) fail("stopped by signal " + std::to_string(stopped_by));
}

std::string make_scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "step_latency.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail(pattern + ": " + std::strerror(errno));
  return pattern;
}

void end(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Every program started is a match's, ended with the benchmark if it fails
// (a server left alone would wait for an agent).
pid_t spawn(const std::vector<std::string>& argv, int stdout_fd) {
  pid_t pid = argv.empty() ? -1 : equipment::spawn(argv, stdout_fd);
  if (pid < 0) fail((argv.empty() ? "an empty command" : argv[0]) + ": cannot be started");
  running.push_back(pid);
  return pid;
}

std::FILE* open_or_fail(const std::string& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) fail(path + ": " + std::strerror(errno));
  return f;
}

void close_or_fail(std::FILE* f, const std::string& path) {
  if (std::fclose(f) != 0) fail(path + ": " + std::strerror(errno));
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
bool server_succeeded(int status, const std::string& responder) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "step_latency: the sparring server ended with %s %d against %s\n",
               WIFEXITED(status) ? "status" : "signal",
               WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), responder.c_str());
  return false;
}

void read_figures(const std::string& path, match_run& run) {
  nlohmann::json json = read_summary(path);
  nlohmann::json over = json.value("overshoot_ms", nlohmann::json::object());
  run.steps_answered = json.value("steps_answered", 0);
  run.over_ms = {over.value("min", 0.0), over.value("median", 0.0), over.value("p99", 0.0),
                 over.value("max", 0.0)};
}

// Each step's latency over 40 ms, as the summary lists them.
void read_step_figures(const std::string& path, match_run& run) {
  nlohmann::json each = read_summary(path).value("step_overshoot_ms", nlohmann::json::array());
  std::int64_t index = 0;
  for (const nlohmann::json& ms : each)
    if (ms.is_number()) run.steps.push_back({index++, ms.get<double>(), {}});
}

void read_steps(const std::string& path, match_run& run) {
  auto read = transcript::read_file(path);
  if (auto* error = std::get_if<transcript::read_error>(&read)) fail(transcript::describe(*error));
  for (const transcript::step_record& s : std::get<transcript::match>(read).steps)
    run.steps.push_back({s.index, s.latency_ms.value_or(0) - STEP_DEADLINE_MS, s.step});
}

int count_timeouts(const std::string& path) {
  std::ifstream lines(path);
  int timeouts = 0;
  for (std::string line; std::getline(lines, line);) timeouts += line == "timeout";
  return timeouts;
}

// The first figure of /proc/loadavg; 0 where it cannot be read.
double load_average() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  return in >> load ? load : 0;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

bool wait_for(pid_t pid, int& status, rusage* usage, int options = 0) {
  pid_t done;
  while ((done = wait4(pid, &status, options, usage)) < 0) {
    if (errno != EINTR) fail(std::string("waiting for a match: ") + std::strerror(errno));
    check_signals();
  }
  if (done == pid) std::erase(running, pid);
  return done == pid;
}

// The responder's peak memory, looked at a few times a second while it
// runs: it comes with its first states and stays, so the last look before
// the end sees it.
long wait_with_peak(pid_t pid, int& status, rusage& usage) {
  long peak = 0;
  while (!wait_for(pid, status, &usage, WNOHANG)) {
    check_signals();
    peak = std::max(peak, equipment::peak_resident_kib(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return peak;
}

}  // namespace

void set_up_matches(const std::string& server) {
  server_program = server;
  scratch = make_scratch();
  stop_on_signals();
}

void clean_up_matches() {
  if (scratch.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  scratch.clear();
}

void fail(const std::string& what) {
  std::fprintf(stderr, "step_latency: %s\n", what.c_str());
  for (pid_t pid : running) end(pid);
  clean_up_matches();
  std::exit(2);
}

match_run play_match(const std::string& responder, int steps, state_sizes sizes, bool per_step) {
  const std::string summary = scratch + "/summary.json", kept = scratch + "/transcript.jsonl",
                    printed = scratch + "/printed.txt";
  std::vector<std::string> server = {server_program, "--steps", std::to_string(steps),
                                     "--seed", "1", "--min-count", std::to_string(sizes.min_count),
                                     "--max-count", std::to_string(sizes.max_count),
                                     "--summary-json", summary};
  if (per_step) server.insert(server.end(), {"--transcript", kept});
  match_run run;
  run.load_average = load_average();
  std::FILE* quiet = open_or_fail("/dev/null", "w");
  pid_t s = spawn(server, fileno(quiet));
  std::FILE* out = open_or_fail(printed, "w");
  pid_t r = spawn(equipment::words(responder), fileno(out));

  int status = 0;
  rusage usage{};
  run.peak_kib = wait_with_peak(r, status, usage);
  run.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  wait_for(s, status, nullptr);
  check_signals();  // a signal from the terminal may have ended both first
  close_or_fail(out, printed);
  close_or_fail(quiet, "/dev/null");
  bool played = server_succeeded(status, responder);
  if (!played) every_match_played = false;

  read_figures(summary, run);
  if (per_step && played) read_steps(kept, run);
  if (!per_step && played) read_step_figures(summary, run);
  run.timeouts = count_timeouts(printed);
  std::error_code ignored;
  for (const std::string& file : {summary, kept, printed}) std::filesystem::remove(file, ignored);
  return run;
}

bool all_matches_played() { return every_match_played; }

void match_tally::add(const match_run& run) {
  machine.add(run.load_average);
  for (const step_sample& s : run.steps) over_ms.push_back(s.over_ms);
  single = run.over_ms;
  cpu_s += run.cpu_s;
  peak_kib = std::max(peak_kib, run.peak_kib);
  timeouts += run.timeouts;
  steps += run.steps_answered;
}

transcript::figures match_tally::figures() const {
  return over_ms.empty() ? single : transcript::figures_of(over_ms);
}

void load_range::add(double load) {
  low = any ? std::min(low, load) : load;
  high = any ? std::max(high, load) : load;
  any = true;
}

std::string load_range::text() const {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f-%.1f", low, high);
  return any ? out : "-";
}

cpu_hogs::cpu_hogs(unsigned per_core) {
  pid_t parent = getpid();
  for (unsigned i = 0; i < per_core * std::thread::hardware_concurrency(); ++i) {
    pid_t pid = fork();
    if (pid < 0) fail(std::string("a CPU hog cannot be started: ") + std::strerror(errno));
    if (pid == 0) {
      // A benchmark that ends in any way takes its hogs with it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      std::atomic<unsigned long> spins{0};
      while (true) spins.fetch_add(1, std::memory_order_relaxed);
    }
    pids_.push_back(pid);
  }
}

cpu_hogs::~cpu_hogs() {
  for (pid_t pid : pids_) end(pid);
}

}  // namespace bench
