#include "player_programs/pipe/child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/mman.h>
#include <sys/prctl.h>
#endif

namespace pipe_child {
namespace {

// Room for a whole state of many triples in one write; the system may
// grant less.
constexpr int PIPE_BYTES = 1 << 20;

void widen(int fd) {
#ifdef F_SETPIPE_SZ
  fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES);
#else
  (void)fd;
#endif
}

// A file in memory, of this process and the child only, for big states;
// -1 where there is none. Its number is above standard error's, whatever
// this process was started with, so that the child's own do not cover it.
// Sealed against shrinking: the pipe writes into a mapping of it, and a
// child that cut the file short would turn that copy into a SIGBUS.
int state_file() {
#if defined(__linux__) && defined(MFD_CLOEXEC) && defined(MFD_ALLOW_SEALING)
  int fd = memfd_create("step-agent-pipe states", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd >= 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0) {
    close(fd);
    return -1;
  }
  if (fd >= 0 && fd <= 2) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = high;
  }
  return fd;
#else
  return -1;
#endif
}

bool pipe_pair(int fds[2]) {
#ifdef __linux__
  return pipe2(fds, O_CLOEXEC) == 0;
#else
  if (pipe(fds) != 0) return false;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const std::vector<char*>& argv, int in, int out, int report,
                         int states, pid_t parent) {
  setpgid(0, 0);
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the parent died before the line above
#else
  (void)parent;
#endif
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
  if (states >= 0) fcntl(states, F_SETFD, 0);  // the one descriptor it inherits
  execvp(argv[0], argv.data());
  int e = errno;
  ssize_t ignored = write(report, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

}  // namespace

started start(const std::vector<std::string>& command) {
  started s;
  if (command.empty()) {
    s.error = "no command";
    return s;
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int in[2], out[2], report[2];
  if (!pipe_pair(in) || !pipe_pair(out) || !pipe_pair(report)) {
    s.error = std::strerror(errno);
    return s;
  }
  widen(in[1]);
  widen(out[1]);
  int states = state_file();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    s.error = std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1], report[0], report[1], states})
      if (fd >= 0) close(fd);
    return s;
  }
  if (pid == 0) become(argv, in[0], out[1], report[1], states, parent);
  setpgid(pid, pid);  // as the child does, whichever runs first
  close(in[0]);
  close(out[1]);
  close(report[1]);
  int e = 0;
  ssize_t n;
  do n = read(report[0], &e, sizeof e);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == sizeof e) {
    int status;
    waitpid(pid, &status, 0);
    close(in[1]);
    close(out[0]);
    if (states >= 0) close(states);
    s.error = std::strerror(e);
    return s;
  }
  s.pid = pid;
  s.state_file = states;
  s.to_child = in[1];
  s.from_child = out[0];
  return s;
}

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "was killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  return "stopped with wait status " + std::to_string(status);
}

}  // namespace pipe_child
