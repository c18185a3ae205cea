// Runs the real agent binary against a server the test scripts byte by byte
// on localhost 8888, and watches everything it sends and prints.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The test's side of the connection: listens on 127.0.0.1:8888 and serves
// one agent connection at a time. Every wait is bounded, so a silent or
// stuck agent fails the test instead of hanging it.
class scripted_server {
 public:
  scripted_server();  // binds and listens at once
  ~scripted_server();
  scripted_server(const scripted_server&) = delete;
  scripted_server& operator=(const scripted_server&) = delete;

  bool accept_agent(milliseconds limit = 5s);
  // Exactly `n` bytes, or fewer when the agent closed or `limit` passed.
  std::string read(std::size_t n, milliseconds limit = 5s);
  // Whatever arrives until the agent closes or `limit` passes.
  std::string read_until_close(milliseconds limit = 5s);
  void send(const std::string& bytes);
  void close_connection();

 private:
  int listener_ = -1;
  int connection_ = -1;
};

// Where a program under test writes: to a pipe that the test reads (with or
// without its standard error, which is otherwise the test's own), nowhere,
// with its standard output closed, or into a pipe whose reader has gone
// (as in `agent | true`).
enum class output_to { pipe, pipe_with_errors, nowhere, gone_reader };

// A program under test (the agent, or the sparring server).
class child_process {
 public:
  // One of this build's programs, started through build_launcher().
  explicit child_process(const std::string& binary, std::vector<std::string> args = {},
                         output_to where = output_to::pipe);
  ~child_process();  // kills it if it is still running
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // Its exit status, or -1 when it was still running after `limit` (it is
  // then killed).
  int wait(milliseconds limit = 10s);
  // Everything it has printed so far; after wait(), everything.
  std::string output();
  // Peak resident memory since it started (VmHWM), in KiB; -1 if unknown.
  long peak_resident_kib() const;

 protected:
  // The whole command line, launcher and all.
  child_process(std::vector<std::string> command, output_to where);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::string printed_;
};

// The command put before this build's programs: E2E_AGENT_LAUNCHER as the
// build was configured with it (by default a cross build's emulator, such
// as qemu-s390x with its library root), split at spaces; empty when they run
// as they are.
std::vector<std::string> build_launcher();

// The agent under test: the build's own `agent`, or, when the environment
// names one in E2E_WINDOWS_AGENT, a Windows agent.exe. It is started through
// E2E_AGENT_LAUNCHER from the environment when that is set (wine, for a
// Windows agent), else through build_launcher(). A Windows program ends its
// lines with CR LF; output() then checks that every line end is CR LF and
// gives them back as LF, so that one expectation serves both.
class agent_process : public child_process {
 public:
  agent_process();
  std::string output();
  static bool windows();
  // True when a launcher stands between the test and the agent, whose
  // process is then the launcher's.
  static bool launched();
};

// The agent's side of a connection, for playing a broken agent against the
// sparring server.
class scripted_client {
 public:
  // Connects to 127.0.0.1:8888, trying again until a server listens or
  // `limit` passes.
  bool connect(milliseconds limit = 5s);
  ~scripted_client();
  std::string read(std::size_t n, milliseconds limit = 5s);
  void send(const std::string& bytes);

 private:
  int socket_ = -1;
};

}  // namespace e2e
