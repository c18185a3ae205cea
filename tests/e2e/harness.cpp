#include "tests/e2e/harness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

using clock = std::chrono::steady_clock;

int remaining_ms(clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

bool wait_readable(int fd, clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  while (true) {
    int r = poll(&p, 1, remaining_ms(deadline));
    if (r >= 0) return r > 0;
    if (errno != EINTR) return false;
  }
}

// Exactly n bytes, or fewer when the peer closed or the limit passed.
std::string read_from(int fd, std::size_t n, milliseconds limit) {
  std::string got;
  auto deadline = clock::now() + limit;
  char buffer[4096];
  while (got.size() < n && wait_readable(fd, deadline)) {
    ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
    if (r <= 0) break;
    got.append(buffer, std::size_t(r));
  }
  return got;
}

void send_to(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r <= 0) throw std::runtime_error("e2e: send failed");
    done += std::size_t(r);
  }
}

sockaddr_in loopback_8888() {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(8888);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return at;
}

}  // namespace

scripted_server::scripted_server() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at = loopback_8888();
  if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener_, 8) != 0)
    throw std::runtime_error("scripted_server: cannot listen on 127.0.0.1:8888");
}

scripted_server::~scripted_server() {
  close_connection();
  close(listener_);
}

bool scripted_server::accept_agent(milliseconds limit) {
  close_connection();
  if (!wait_readable(listener_, clock::now() + limit)) return false;
  connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return connection_ >= 0;
}

std::string scripted_server::read(std::size_t n, milliseconds limit) {
  return read_from(connection_, n, limit);
}

std::string scripted_server::read_until_close(milliseconds limit) {
  return read(std::string::npos, limit);
}

void scripted_server::send(const std::string& bytes) { send_to(connection_, bytes); }

void scripted_server::close_connection() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
}

child_process::child_process(const std::string& binary, std::vector<std::string> args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("child_process: no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int failed = posix_spawnp(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (failed != 0) throw std::runtime_error("child_process: cannot start " + binary);
  reader_ = std::thread([this, fd = out[0]] {
    char buffer[4096];
    ssize_t r;
    while ((r = ::read(fd, buffer, sizeof buffer)) > 0 || (r < 0 && errno == EINTR)) {
      std::lock_guard<std::mutex> hold(lock_);
      if (r > 0) printed_.append(buffer, std::size_t(r));
    }
    close(fd);
  });
}

child_process::~child_process() {
  wait(0ms);
  if (reader_.joinable()) reader_.join();
}

int child_process::wait(milliseconds limit) {
  if (pid_ < 0) return status_;
  auto deadline = clock::now() + limit;
  int raw = 0;
  pid_t done;
  while ((done = waitpid(pid_, &raw, WNOHANG)) == 0 && clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &raw, 0);
    status_ = -1;
  } else {
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
  return status_;
}

std::string child_process::output() {
  std::lock_guard<std::mutex> hold(lock_);
  return printed_;
}

long child_process::peak_resident_kib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string key;
  long value = -1;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      break;
    }
  }
  return value;
}

}  // namespace e2e

namespace e2e {

namespace {

const char* windows_agent() { return std::getenv("E2E_WINDOWS_AGENT"); }

}  // namespace

bool agent_process::windows() { return windows_agent() != nullptr; }

agent_process::agent_process()
    : child_process(windows() ? "wine" : AGENT_BINARY,
                    windows() ? std::vector<std::string>{windows_agent()}
                              : std::vector<std::string>{}) {}

std::string agent_process::output() {
  std::string raw = child_process::output();
  if (!windows()) return raw;
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
    bool bare = (raw[i] == '\r' && !crlf) || (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'));
    if (bare) ADD_FAILURE() << "a line end that is not CR LF at byte " << i;
    if (!crlf) text += raw[i];
  }
  return text;
}

bool scripted_client::connect(milliseconds limit) {
  auto deadline = clock::now() + limit;
  sockaddr_in at = loopback_8888();
  do {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return true;
    close(socket_);
    socket_ = -1;
    std::this_thread::sleep_for(5ms);
  } while (clock::now() < deadline);
  return false;
}

scripted_client::~scripted_client() {
  if (socket_ >= 0) close(socket_);
}

std::string scripted_client::read(std::size_t n, milliseconds limit) {
  return read_from(socket_, n, limit);
}

void scripted_client::send(const std::string& bytes) { send_to(socket_, bytes); }

}  // namespace e2e
