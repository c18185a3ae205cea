/*
 * Gives the sparring server one TCP connection to one agent: it listens on the loopback address,
 * accepts a single agent, then moves bytes under time limits. listen_loopback has to succeed
 * before accept_agent, and accept_agent before any reading or sending, because each works on the
 * descriptor stored by the step before it. A descriptor of -1 stands for closed.
 */
#include "tools/sparring/agent_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sparring {
namespace {

using clock = std::chrono::steady_clock;

// True when fd became readable before the deadline.
bool readable_by(int fd, clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  while (true) {
    // Rounds up, so 0.4 ms left waits 1 ms instead of giving up early. Past the deadline poll gets
    // 0 and still reports bytes that are already there.
    auto left = std::chrono::ceil<milliseconds>(deadline - clock::now()).count();
    int r = poll(&p, 1, left > 0 ? int(left) : 0);
    if (r >= 0) return r > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

agent_socket::~agent_socket() { close_all(); }

bool agent_socket::listen_loopback(int port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(std::uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
         listen(listener_, 1) == 0;
}

bool agent_socket::accept_agent() {
  do connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  while (connection_ < 0 && errno == EINTR);
  close(listener_);
  listener_ = -1;
  if (connection_ < 0) return false;
  int yes = 1;  // a state's last piece must not wait for more to send
  setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return true;
}

// Returns fewer than n bytes after a timeout, an end of stream or a receive error; closed is true
// only for the last two. The deadline is set once, so bytes that trickle in do not renew the
// limit.
std::string agent_socket::read(std::size_t n, milliseconds limit, bool& closed) {
  std::string got;
  closed = false;
  auto deadline = clock::now() + limit;
  char buffer[4096];
  while (got.size() < n && readable_by(connection_, deadline)) {
    ssize_t r = recv(connection_, buffer, std::min(sizeof buffer, n - got.size()), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      closed = true;
      break;
    }
    got.append(buffer, std::size_t(r));
  }
  return got;
}

std::string agent_socket::read_pending() {
  std::string got;
  char buffer[4096];
  ssize_t r;
  while ((r = recv(connection_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
    got.append(buffer, std::size_t(r));
  return got;
}

bool agent_socket::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a departed agent into an error return; otherwise SIGPIPE would
    // end the process.
    ssize_t r = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += std::size_t(r);
  }
  return true;
}

void agent_socket::shut_sending() { shutdown(connection_, SHUT_WR); }

void agent_socket::close_all() {
  if (connection_ >= 0) close(connection_);
  if (listener_ >= 0) close(listener_);
  connection_ = listener_ = -1;
}

}  // namespace sparring
