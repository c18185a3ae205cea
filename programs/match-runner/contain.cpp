#include "programs/match-runner/contain.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace runner {
namespace {

using namespace std::chrono_literals;

int removal_pipe = -1;  // the runner's end; closed by its end, whatever ends it

// Every process of the machine with its parent, from /proc.
std::multimap<pid_t, pid_t> children_by_parent() {
  std::multimap<pid_t, pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) state ppid ...": the name may hold anything, ')' too.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    if (state == 'Z') continue;  // ended; only its reaping is left
    out.emplace(pid_t(parent), pid_t(pid));
  }
  closedir(proc);
  return out;
}

std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> all = children_by_parent();
  std::vector<pid_t> out, todo = {root};
  while (!todo.empty()) {
    pid_t parent = todo.back();
    todo.pop_back();
    auto [from, to] = all.equal_range(parent);
    for (auto at = from; at != to; ++at) {
      out.push_back(at->second);
      todo.push_back(at->second);
    }
  }
  return out;
}

// This process's id as /proc names it. In a match's namespace with its own
// /proc that is its own id (1, for the namespace's first); where the match
// has only the machine's /proc, whose ids are those of the outermost
// namespace, the id it has there.
pid_t proc_id() {
  char target[32] = {};
  if (readlink("/proc/self", target, sizeof target - 1) <= 0) return -1;
  return pid_t(std::atoi(target));
}

// The id by which this process reaches the process /proc names `outer`:
// the last of its "NSpid" ids, that of the innermost namespace, which is
// this process's own for every process it started (the same id, with the
// namespace's own /proc). -1 when it is gone.
pid_t own_id_of(pid_t outer) {
  std::ifstream status("/proc/" + std::to_string(outer) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("NSpid:", 0) != 0) continue;
    std::size_t last = line.find_last_of(" \t");
    return last == std::string::npos ? -1 : pid_t(std::atoi(line.c_str() + last + 1));
  }
  return -1;
}

// In the namespace's first process: a /proc of the namespace's own, in a
// mount namespace of its own, so that every process of the match sees its
// own ids in /proc/self and /proc/self/task as getpid() and gettid() give
// them (a program that lists its threads there and acts on them relies on
// it). The mount is private, so it reaches no other process of the machine.
// "" when it has one, else why not: the match then sees the machine's /proc.
std::string own_proc() {
  const char* step = "unshare";
  if (unshare(CLONE_NEWNS) == 0) {
    step = "mount";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0)
      return "";
  }
  return std::string("a PID namespace of its own, but the machine's /proc (") + step + ": " +
         std::strerror(errno) + ")";
}

void reap_all() {
  int raw;
  while (waitpid(-1, &raw, WNOHANG) > 0) {
  }
}

}  // namespace

std::string hold_match(pid_t runner, bool own_namespace) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != runner) _exit(3);  // the runner ended before the line above
  if (!own_namespace || unshare(CLONE_NEWPID) != 0) {
    std::string why = own_namespace ? std::string("no PID namespace of its own (") +
                                          std::strerror(errno) + ")"
                                    : "no PID namespace of its own: not asked for one";
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    return why;
  }
  pid_t first = fork();
  if (first < 0) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    return std::string("no PID namespace of its own (fork: ") + std::strerror(errno) + ")";
  }
  if (first == 0) {
    // The namespace's first process: it dies with the one that waits for it,
    // and with it everything in the namespace.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return own_proc();
  }
  int raw = 0;
  while (waitpid(first, &raw, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 3);
}

int stop_leftovers() {
  std::set<pid_t> stopped;
  // Killed from the top, looked for again until none is left: one may have
  // been starting another as the first were killed.
  auto deadline = std::chrono::steady_clock::now() + 3s;
  pid_t self = proc_id();
  if (self <= 0) return 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<pid_t> left = descendants(self);
    if (left.empty()) break;
    for (pid_t outer : left) {
      pid_t pid = own_id_of(outer);
      if (pid <= 1 || pid == getpid()) continue;  // never the namespace's first, never itself
      kill(pid, SIGKILL);
      stopped.insert(outer);
    }
    std::this_thread::sleep_for(5ms);
    reap_all();
  }
  reap_all();
  return int(stopped.size());
}

void remove_when_gone(const std::string& folder) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  pid_t remover = fork();
  if (remover < 0) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  if (remover == 0) {
    // Out of the terminal's reach, so that Ctrl-C stops the runner, not it.
    setsid();
    for (int number : {SIGINT, SIGTERM, SIGHUP}) std::signal(number, SIG_IGN);
    close(ends[1]);
    // Holding none of the runner's outputs open, so that whoever reads them
    // sees their end with the runner's.
    int nothing = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      if (nothing >= 0) dup2(nothing, fd);
    char byte;
    while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // The runner is gone, and with it every match: what they wrote last is
    // given a moment to land before the folder goes.
    for (int i = 0; i < 20; ++i) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      if (!std::filesystem::exists(folder, ignored)) break;
      std::this_thread::sleep_for(50ms);
    }
    _exit(0);
  }
  close(ends[0]);
  removal_pipe = ends[1];
}

void forget_removal() {
  if (removal_pipe >= 0) close(removal_pipe);
  removal_pipe = -1;
}

}  // namespace runner
