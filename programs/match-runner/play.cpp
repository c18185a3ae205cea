#include "programs/match-runner/play.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib/equipment/process.h"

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
  // Waits up to `limit` for its end; stops it after that. Its status, or -1.
  int finish(std::chrono::milliseconds limit, bool& stopped) {
    stopped = false;
    auto deadline = clock::now() + limit;
    while (running() && clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (running()) {
      stopped = true;
      kill(pid_, SIGKILL);
      int raw;
      while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
      }
      status_ = -1;
    }
    return status_.value_or(-1);
  }
  void stop() {
    if (running()) kill(pid_, SIGTERM);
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

// Watches the match to its end; false when the agent left before it
// connected (the server is then stopped), or a signal stopped the run (both
// are then stopped).
bool watch(started& server, started& agent, match_outcome& o) {
  // An agent that ends while the server still waits for it never connected;
  // seen twice in a row, so that one in the middle of connecting is not
  // taken for it.
  int gone = 0;
  while (server.running()) {
    if (stop_signal()) {
      server.stop();
      agent.stop();
      o.stopped = true;
      return false;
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

}  // namespace

match_outcome play_match(const match_plan& plan) {
  match_outcome o;
  outputs server_out, agent_out;
  server_out.out = output_file(plan.server_output, o.not_started);
  agent_out.out = output_file(plan.agent_output, o.not_started);
  agent_out.errors = output_file(plan.agent_errors, o.not_started);
  if (!o.not_started.empty()) return o;
  // A server's output is its own and ours alike: both streams in one file.
  pid_t server_pid = plan.server_output.empty()
                         ? equipment::spawn(plan.server)
                         : equipment::spawn(plan.server, server_out.out, true);
  if (server_pid < 0) {
    o.not_started = cannot_start(plan.server.front());
    return o;
  }
  started server(server_pid);
  if (!server_ready(plan, server, o)) return o;
  pid_t agent_pid = equipment::spawn_apart(plan.agent, agent_out.out, agent_out.errors);
  if (agent_pid < 0) {
    o.not_started = cannot_start(plan.agent.front());
    server.stop();
    return o;
  }
  o.agent_started = true;
  started agent(agent_pid);
  bool stopped = false;
  if (!watch(server, agent, o)) {
    if (o.stopped) return o;
    o.agent_left_early = true;
    o.agent_status = agent.finish(0ms, stopped);
    return o;
  }
  o.server_status = server.finish(0ms, stopped);
  // The agent ends by itself once the exchange is over; one that does not is
  // reported, not waited for.
  o.agent_status = agent.finish(5s, o.agent_stuck);
  return o;
}

void stop_on_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

int stop_signal() { return seen_signal; }

}  // namespace runner
