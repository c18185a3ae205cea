#include "lib/equipment/loopback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace equipment {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(std::uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return at;
}

const sockaddr* as_address(const sockaddr_in& at) {
  return reinterpret_cast<const sockaddr*>(&at);
}

}  // namespace

int listen_loopback(int port, int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at = loopback(port);
  if (bind(fd, as_address(at), sizeof at) == 0 && listen(fd, backlog) == 0) return fd;
  // close may overwrite errno, so the reason bind or listen failed is carried across it.
  int error = errno;
  close(fd);
  errno = error;
  return -1;
}

int accept_within(int listener, milliseconds limit) {
  if (!readable_by(listener, clock::now() + limit)) {
    errno = ETIMEDOUT;
    return -1;
  }
  int fd;
  do fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in at = loopback(port);
  if (connect(fd, as_address(at), sizeof at) == 0) return fd;
  close(fd);
  return -1;
}

bool readable_by(int fd, clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  while (true) {
    // Rounded up: with 0.4 ms left, 0 would make poll give up before the deadline.
    auto left = std::chrono::ceil<milliseconds>(deadline - clock::now()).count();
    int r = poll(&p, 1, left > 0 ? int(left) : 0);
    // A hang-up or a socket error counts as readable too; the recv that follows then reports it.
    if (r >= 0) return r > 0;
    if (errno != EINTR) return false;
  }
}

std::string receive(int fd, std::size_t n, milliseconds limit, bool* closed) {
  std::string got;
  bool ended = false;
  auto deadline = clock::now() + limit;
  char buffer[4096];
  while (got.size() < n && readable_by(fd, deadline)) {
    // Asks only for what is missing, so bytes past n stay in the socket: for n = 5000, at most
    // 4096, then 904.
    ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
    if (r < 0 && errno == EINTR) continue;
    // An error such as a reset counts as closed; running out of time leaves `ended` false.
    if (r <= 0) {
      ended = true;
      break;
    }
    got.append(buffer, std::size_t(r));
  }
  if (closed != nullptr) *closed = ended;
  return got;
}

std::string receive_pending(int fd) {
  std::string got;
  char buffer[4096];
  ssize_t r;
  while ((r = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0 || (r < 0 && errno == EINTR))
    if (r > 0) got.append(buffer, std::size_t(r));
  return got;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes; the next round goes on from `done`.
    ssize_t r = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += std::size_t(r);
  }
  return true;
}

void close_descriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace equipment
