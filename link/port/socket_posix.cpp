// POSIX sockets behind socket_layer.h. There is no library to start, file
// descriptors already are small non-negative ints, and the care needed is
// to keep a closed peer from raising SIGPIPE and a socket from taking the
// place of a standard stream.
#include "link/socket_layer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "link/port/socket_addresses.h"

namespace socket_layer {

namespace {

// Where send has no flag to suppress SIGPIPE (macOS), the socket is told
// instead (SO_NOSIGPIPE); the signal is ignored anyway from the start of
// the library on, so either is a second guard.
#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

// A failed call's count, told apart into the two outcomes callers handle.
int failure() {
  return errno == EINTR ? TRANSFER_INTERRUPTED : TRANSFER_ERROR;
}

// A new descriptor takes the lowest free number, so with standard output
// closed by whoever started the agent the connection would become
// descriptor 1, and every diagnostic would be written into it. Each closed
// one of 0, 1 and 2 is opened on the null device instead, in order, so that
// each open lands on the number just found free; what is written to a
// closed output is then lost quietly, as for any program.
void open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
}

// A diagnostic written to a standard output whose reader has gone (`agent |
// true`, a log reader that quit) would end the process by SIGPIPE, in the
// middle of a match. Ignored, the write fails and the text is lost quietly,
// as on a closed standard output; the sockets need no such help, since
// every send asks for no signal itself.
void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace

int start_library() {
  ignore_broken_pipes();
  open_standard_descriptors();
  return 0;
}

void release_library() {}

handle create_socket(const address* entry) {
  const addrinfo* ai = info(entry);
  int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
  if (fd < 0) return INVALID_HANDLE;
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

bool connect_socket(handle socket, const address* entry) {
  const addrinfo* ai = info(entry);
  return connect(socket, ai->ai_addr, ai->ai_addrlen) == 0;
}

int send_some(handle socket, const char* data, int length) {
  ssize_t sent = send(socket, data, static_cast<size_t>(length), SEND_FLAGS);
  return sent < 0 ? failure() : static_cast<int>(sent);
}

int receive_all(handle socket, char* buffer, int length) {
  ssize_t got = recv(socket, buffer, static_cast<size_t>(length), MSG_WAITALL);
  return got < 0 ? failure() : static_cast<int>(got);
}

void close_socket(handle socket) { close(socket); }

}  // namespace socket_layer
