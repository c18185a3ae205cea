#include "lib/equipment/network_namespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace equipment {
namespace {

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A new network has its loopback down: up it goes, as `ip link set lo up`
// would do it, with no program needed.
std::string bring_loopback_up() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string why;
  if (ioctl(fd, SIOCGIFFLAGS, &request) < 0) {
    why = failed("reading the loopback's flags");
  } else {
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(fd, SIOCSIFFLAGS, &request) < 0) why = failed("bringing the loopback up");
  }
  close(fd);
  return why;
}

bool write_file(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
  return close(fd) == 0 && whole;
}

// Inside a new user namespace the user is still itself, so that the files it
// makes and the programs it starts (git, say) see the owner they expect.
std::string keep_own_ids(uid_t uid, gid_t gid) {
  if (!write_file("/proc/self/setgroups", "deny") ||
      !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return failed("mapping the user into its namespace");
  return "";
}

}  // namespace

std::string enter_own_network() {
  // Root may have a network of its own outright; anyone else only inside a
  // user namespace, where it holds the right to bring an interface up.
  if (unshare(CLONE_NEWNET) != 0) {
    if (geteuid() == 0 || errno != EPERM) return failed("unshare");
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return failed("unshare");
    if (std::string why = keep_own_ids(uid, gid); !why.empty()) return why;
  }
  return bring_loopback_up();
}

std::string own_network_refused() {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return failed("pipe");
  pid_t pid = fork();
  if (pid < 0) {
    std::string why = failed("fork");
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return why;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string why = enter_own_network();
    ssize_t written = write(pipe_fds[1], why.data(), why.size());
    _exit(written == ssize_t(why.size()) ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string why;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) why.append(buffer, std::size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    why = "the trial in a child process failed";
  return why;
}

}  // namespace equipment
