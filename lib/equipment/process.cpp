/*
 * Starts programs through posix_spawnp and sees them to their end. Both ways of starting go
 * through start, which sets up the redirections, the argument list and the process group; the id
 * it returns is then given to wait_within, which polls until the program ends or kills it at the
 * limit. peak_resident_kib has to be asked before that, since a reaped process has no entry under
 * /proc.
 */
#include "lib/equipment/process.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace equipment {

namespace {

// errors_fd: STDOUT_FILENO for standard error on standard output.
pid_t start(const std::vector<std::string>& argv, int stdout_fd, int errors_fd,
            bool own_group = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd == CLOSED_OUTPUT)
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  else if (stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  // Added after the standard output action, as actions are carried out in order: with errors_fd at
  // STDOUT_FILENO, standard error then follows the new output, not the caller's.
  if (errors_fd >= 0) posix_spawn_file_actions_adddup2(&actions, errors_fd, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed == 0) return pid;
  // posix_spawnp returns its error number rather than setting errno, so it is put there last,
  // after the destroy calls.
  errno = failed;
  return -1;
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, int stdout_fd, bool errors_too) {
  return start(argv, stdout_fd, errors_too ? STDOUT_FILENO : KEEP_OUTPUT);
}

pid_t spawn_apart(const std::vector<std::string>& argv, int stdout_fd, int stderr_fd,
                  bool own_group) {
  return start(argv, stdout_fd, stderr_fd, own_group);
}

int wait_within(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  pid_t done;
  while ((done = waitpid(pid, &raw, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Still 0 means the limit passed with the program running; the blocking wait after SIGKILL reaps
  // it, so no zombie is left.
  if (done == 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  if (done < 0) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

long peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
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

std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < command.size()) {
    std::size_t end = command.find(' ', at);
    if (end == std::string::npos) end = command.size();
    // Two spaces in a row give no empty word between them.
    if (end > at) out.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace equipment
