#include "programs/match-runner/play.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib/equipment/process.h"
#include "programs/match-runner/capture.h"
#include "programs/match-runner/contain.h"

namespace runner {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// The agent's port as /proc/net/tcp and tcp6 write it: 8888.
constexpr const char* PORT_HEX = ":22B8";
constexpr const char* LISTENING = "0A";

// Someone listens on port 8888 of this network: the server is waiting.
bool port_listens() {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      char local[64], remote[64], state[8];
      if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, remote, state) != 3) continue;
      std::string address = local;
      bool on_port = address.size() > 5 && address.compare(address.size() - 5, 5, PORT_HEX) == 0;
      if (on_port && std::strcmp(state, LISTENING) == 0) return true;
    }
  }
  return false;
}

volatile std::sig_atomic_t seen_signal = 0;

void note_signal(int number) { seen_signal = number; }

// A started program, reaped once it ends.
class started {
 public:
  started() = default;
  explicit started(pid_t pid) : pid_(pid) {}
  bool running() {
    if (pid_ < 0 || status_) return false;
    int raw = 0;
    pid_t done;
    while ((done = waitpid(pid_, &raw, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == 0) return true;
    status_ = done < 0 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return false;
  }
  // Waits up to `limit` for its end; stops it after that, with its process
  // group (what it started, unless that left the group). Its status, or -1.
  int finish(std::chrono::milliseconds limit, bool& stopped) {
    stopped = false;
    auto deadline = clock::now() + limit;
    while (running() && clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (running()) {
      stopped = true;
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int raw;
      while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
      }
      status_ = -1;
    }
    return status_.value_or(-1);
  }
  void stop() {
    if (running()) kill(-pid_, SIGTERM);
    bool stopped;
    finish(2s, stopped);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A file for a program's output, made empty; -1 with `why` set when it
// cannot be made.
int output_file(const std::string& path, std::string& why) {
  if (path.empty()) return equipment::KEEP_OUTPUT;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) why = "cannot write " + path + ": " + std::strerror(errno);
  return fd;
}

struct outputs {
  int out = equipment::KEEP_OUTPUT, errors = equipment::KEEP_OUTPUT;
  ~outputs() {
    for (int fd : {out, errors})
      if (fd >= 0) close(fd);
  }
};

std::string cannot_start(const std::string& program) {
  return "cannot start " + program + ": " + std::strerror(errno);
}

// Whether the run was stopped, or the server ended, before the agent was
// started; the outcome tells which.
bool ended_first(started& server, match_outcome& o) {
  if (stop_signal()) {
    server.stop();
    o.stopped = true;
    return true;
  }
  if (server.running()) return false;
  bool stopped;
  o.server_status = server.finish(0ms, stopped);
  return true;
}

// Whether the server got ready for the agent; false with the outcome told.
bool server_ready(const match_plan& plan, started& server, match_outcome& o) {
  if (!plan.own_server) {
    // A bad command line, or a port taken, ends the sparring server at once.
    for (int i = 0; i < 10; ++i) {
      if (ended_first(server, o)) return false;
      std::this_thread::sleep_for(30ms);
    }
    return true;
  }
  auto deadline = clock::now() + std::chrono::duration<double>(plan.listen_timeout_s);
  while (!port_listens()) {
    if (ended_first(server, o)) {
      if (!o.stopped)
        o.server_trouble = "exited with status " + std::to_string(o.server_status) +
                           " before it listened on 127.0.0.1:8888";
      return false;
    }
    if (clock::now() >= deadline) {
      server.stop();
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", plan.listen_timeout_s);
      o.server_trouble = std::string("did not listen on 127.0.0.1:8888 within ") + limit +
                         " s; stopped";
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Watches the match to its end; false when it ended otherwise than by
// itself: the agent left before it connected to the sparring server (which
// is then stopped), the match ran past its time limit, or a signal stopped
// the run (both are then stopped, and the outcome says which).
bool watch(const match_plan& plan, started& server, started& agent, match_outcome& o) {
  auto limit = clock::now() + std::chrono::duration<double>(plan.time_limit_s);
  // An agent that ends while the sparring server still waits for it never
  // connected; seen twice in a row, so that one in the middle of connecting
  // is not taken for it.
  int gone = 0;
  while (server.running()) {
    if (stop_signal() || clock::now() >= limit) {
      o.stopped = stop_signal() != 0;
      o.past_time_limit = !o.stopped;
      server.stop();
      agent.stop();
      return false;
    }
    if (plan.own_server && !agent.running()) {
      // The agent's side is over, however it went (its recording tells): the
      // server may stay to write its logs for a while, then it is stopped.
      bool stopped = false;
      auto grace = std::chrono::milliseconds(long(plan.grace_s * 1000));
      o.server_status = server.finish(grace, stopped);
      o.server_lingered = stopped;
      return true;
    }
    gone = !agent.running() && port_listens() ? gone + 1 : 0;
    if (gone >= 2) {
      server.stop();
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A server that already runs: only the agent is watched, within the time
// limit.
bool watch_agent(const match_plan& plan, started& agent, match_outcome& o) {
  auto limit = clock::now() + std::chrono::duration<double>(plan.time_limit_s);
  while (agent.running()) {
    if (stop_signal() || clock::now() >= limit) {
      o.stopped = stop_signal() != 0;
      o.past_time_limit = !o.stopped;
      agent.stop();
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Waits for something to listen on the port, within the plan's limit; false
// with the trouble told.
bool someone_listens(const match_plan& plan, match_outcome& o) {
  auto deadline = clock::now() + std::chrono::duration<double>(plan.listen_timeout_s);
  while (!port_listens()) {
    if (stop_signal()) {
      o.stopped = true;
      return false;
    }
    if (clock::now() >= deadline) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", plan.listen_timeout_s);
      o.server_trouble = std::string("did not listen within ") + limit + " s";
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The outcome the server reported, from its file or its output.
outcome::match_outcome reported_outcome(const match_plan& plan, const output_capture* capture) {
  if (!plan.outcome_file.empty() && access(plan.outcome_file.c_str(), F_OK) == 0)
    return outcome::read_file(plan.outcome_file);
  if (capture)
    return capture->reported("the server printed no outcome line and wrote no outcome file");
  return outcome::match_outcome::missing("the server's output was not read");
}

// The server started, then the agent once it is ready, both watched to
// their end; the server's output kept within its bound.
match_outcome play_against(const match_plan& plan, outputs& agent_out) {
  match_outcome o;
  std::optional<output_capture> capture;
  if (!plan.server_output.empty()) {
    capture.emplace();
    if (!capture->open(plan.server_output, o.not_started)) return o;
  }
  for (const auto& [name, value] : plan.server_environment) setenv(name.c_str(), value.c_str(), 1);
  // A server's output is its own and ours alike: both streams in one place.
  pid_t server_pid = capture ? equipment::spawn_apart(plan.server, capture->program_end(),
                                                      capture->program_end(), true)
                             : equipment::spawn_apart(plan.server, equipment::KEEP_OUTPUT,
                                                      equipment::KEEP_OUTPUT, true);
  if (server_pid < 0) {
    o.not_started = cannot_start(plan.server.front());
    return o;
  }
  if (capture) capture->start();
  started server(server_pid);
  auto told = [&](match_outcome& done) -> match_outcome& {
    done.leftovers = stop_leftovers();
    // Its output could not be kept: the scratch folder's disk is full, say.
    std::string lost;
    if (capture && !capture->finish(lost) && done.not_started.empty()) done.not_started = lost;
    if (plan.outcome_asked && !done.stopped)
      done.reported = reported_outcome(plan, capture ? &*capture : nullptr);
    return done;
  };
  if (!server_ready(plan, server, o)) return told(o);
  pid_t agent_pid = equipment::spawn_apart(plan.agent, agent_out.out, agent_out.errors, true);
  if (agent_pid < 0) {
    o.not_started = cannot_start(plan.agent.front());
    server.stop();
    return told(o);
  }
  o.agent_started = true;
  started agent(agent_pid);
  bool stopped = false;
  if (!watch(plan, server, agent, o)) {
    if (o.stopped || o.past_time_limit) return told(o);
    o.agent_left_early = true;
    o.agent_status = agent.finish(0ms, stopped);
    return told(o);
  }
  if (!o.server_lingered) o.server_status = server.finish(0ms, stopped);
  // The agent ends by itself once the exchange is over; one that does not is
  // reported, not waited for.
  o.agent_status = agent.finish(5s, o.agent_stuck);
  return told(o);
}

// The agent against a server that already runs.
match_outcome play_running(const match_plan& plan, outputs& agent_out) {
  match_outcome o;
  if (!someone_listens(plan, o)) return o;
  pid_t agent_pid = equipment::spawn_apart(plan.agent, agent_out.out, agent_out.errors, true);
  if (agent_pid < 0) {
    o.not_started = cannot_start(plan.agent.front());
    return o;
  }
  o.agent_started = true;
  started agent(agent_pid);
  if (watch_agent(plan, agent, o)) {
    bool stopped;
    o.agent_status = agent.finish(0ms, stopped);
  }
  o.leftovers = stop_leftovers();
  return o;
}

}  // namespace

match_outcome play_match(const match_plan& plan) {
  outputs agent_out;
  std::string why;
  agent_out.out = output_file(plan.agent_output, why);
  agent_out.errors = output_file(plan.agent_errors, why);
  if (!why.empty()) {
    match_outcome o;
    o.not_started = why;
    return o;
  }
  if (plan.server.empty()) return play_running(plan, agent_out);
  return play_against(plan, agent_out);
}

void stop_on_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

int stop_signal() { return seen_signal; }

}  // namespace runner
