/*
 * Plays one end of a loopback connection for a test and runs the program at the other end as a
 * child process. Socket and process work goes to the equipment functions; the classes here hold
 * the descriptors and the process id, with -1 for none. A child's output flows through a pipe into
 * a thread that gathers it under a lock, so a test can talk to the child while it prints. wait()
 * ends both the process and that thread, after which the output is complete.
 */
#include "tests/e2e/harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

#include "lib/equipment/loopback.h"
#include "lib/equipment/process.h"

namespace e2e {

scripted_server::scripted_server() {
  listener_ = equipment::listen_loopback(equipment::AGENT_PORT, 8);
  if (listener_ < 0)
    throw std::runtime_error("scripted_server: cannot listen on 127.0.0.1:8888");
}

scripted_server::~scripted_server() {
  close_connection();
  equipment::close_descriptor(listener_);
}

bool scripted_server::accept_agent(milliseconds limit) {
  // Lets one server take several agents in turn: the earlier connection is closed before its
  // descriptor is overwritten.
  close_connection();
  connection_ = equipment::accept_within(listener_, limit);
  return connection_ >= 0;
}

std::string scripted_server::read(std::size_t n, milliseconds limit) {
  return equipment::receive(connection_, n, limit);
}

std::string scripted_server::read_until_close(milliseconds limit) {
  // No stream reaches npos bytes, so only the close or the limit ends this read.
  return read(std::string::npos, limit);
}

void scripted_server::send(const std::string& bytes) {
  if (!equipment::send_all(connection_, bytes)) throw std::runtime_error("e2e: send failed");
}

void scripted_server::close_connection() { equipment::close_descriptor(connection_); }

namespace {

std::vector<std::string> joined(std::vector<std::string> launcher, const std::string& binary,
                                std::vector<std::string> args) {
  launcher.push_back(binary);
  launcher.insert(launcher.end(), args.begin(), args.end());
  return launcher;
}

}  // namespace

child_process::child_process(const std::string& binary, std::vector<std::string> args,
                             output_to where)
    : child_process(joined(build_launcher(), binary, std::move(args)), where) {}

child_process::child_process(std::vector<std::string> command, output_to where) {
  if (where == output_to::nowhere) {
    pid_ = equipment::spawn(command, equipment::CLOSED_OUTPUT);
    if (pid_ < 0) throw std::runtime_error("child_process: cannot start " + command[0]);
    return;
  }
  int out[2];
  // Close-on-exec keeps these two descriptors out of started programs. An inherited read end would
  // leave gone_reader with a reader after all.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("child_process: no pipe");
  bool gone = where == output_to::gone_reader;
  // Closed before the start, so that even the child's first write finds no reader.
  if (gone) close(out[0]);
  pid_ = equipment::spawn(command, out[1], where == output_to::pipe_with_errors);
  // While this copy of the write end is open, the reader thread can't see the end of the output,
  // and joining it would hang.
  close(out[1]);
  if (pid_ < 0) {
    if (!gone) close(out[0]);
    throw std::runtime_error("child_process: cannot start " + command[0]);
  }
  if (gone) return;
  reader_ = std::thread([this, fd = out[0]] {
    char buffer[4096];
    ssize_t r;
    // An interrupted read returns -1 and is tried again; the check on r below keeps that -1 from
    // becoming a huge length.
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

// Later calls return the stored status, since pid_ is given up even when the limit passed. The
// join comes before the return, so that output() then misses nothing.
int child_process::wait(milliseconds limit) {
  if (pid_ < 0) return status_;
  status_ = equipment::wait_within(pid_, limit);
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
  return status_;
}

std::string child_process::output() {
  std::lock_guard<std::mutex> hold(lock_);
  return printed_;
}

// Ask before wait(), which resets pid_ to -1.
long child_process::peak_resident_kib() const { return equipment::peak_resident_kib(pid_); }

std::vector<std::string> build_launcher() { return equipment::words(E2E_AGENT_LAUNCHER); }

namespace {

const char* windows_agent() { return std::getenv("E2E_WINDOWS_AGENT"); }

std::vector<std::string> agent_launcher() {
  const char* chosen = std::getenv("E2E_AGENT_LAUNCHER");
  return chosen != nullptr ? equipment::words(chosen) : build_launcher();
}

}  // namespace

bool agent_process::windows() { return windows_agent() != nullptr; }

bool agent_process::launched() { return !agent_launcher().empty(); }

agent_process::agent_process()
    : child_process(joined(agent_launcher(), windows() ? windows_agent() : AGENT_BINARY, {}),
                    output_to::pipe) {}

// Hides the base method without overriding it, so a call through a child_process reference gives
// the raw text. Call it after wait(): a CR read before its LF has arrived counts as a bare one.
std::string agent_process::output() {
  std::string raw = child_process::output();
  if (!windows()) return raw;
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // In "a\r\nb\n" the CR at 1 is dropped and the LF at 2 kept; the LF at 4 has no CR before it,
    // so it fails the test but stays in the text.
    bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
    bool bare = (raw[i] == '\r' && !crlf) || (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'));
    if (bare) ADD_FAILURE() << "a line end that is not CR LF at byte " << i;
    if (!crlf) text += raw[i];
  }
  return text;
}

bool scripted_client::connect(milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Tries at least once, even with a limit of zero.
  do {
    socket_ = equipment::connect_loopback(equipment::AGENT_PORT);
    if (socket_ >= 0) return true;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

scripted_client::~scripted_client() { equipment::close_descriptor(socket_); }

std::string scripted_client::read(std::size_t n, milliseconds limit) {
  return equipment::receive(socket_, n, limit);
}

void scripted_client::send(const std::string& bytes) {
  if (!equipment::send_all(socket_, bytes)) throw std::runtime_error("e2e: send failed");
}

}  // namespace e2e
