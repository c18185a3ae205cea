// The kit's end of a TCP connection on this machine (the sparring server's,
// a test's, a benchmark's): listening and connecting on 127.0.0.1, and
// transfers that never wait longer than they are told to. A call cut short
// by a signal is tried again everywhere; only the peer closing, a real
// failure or the time limit ends a transfer.
#pragma once

#include <chrono>
#include <string>

#include "link/connection.h"

namespace equipment {

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int port_number(const char* digits) {
  int n = 0;
  for (; *digits != '\0'; ++digits) n = n * 10 + (*digits - '0');
  return n;
}

// The port the agent dials.
inline constexpr int AGENT_PORT = port_number(SERVER_SERVICE);

// A socket listening on 127.0.0.1:port with address reuse, or -1 (errno
// set) when the port cannot be had.
int listen_loopback(int port, int backlog);

// The next connection on `listener`, with no delay on small sends (a
// message's last piece must not wait for more), or -1 when accepting failed
// or none came within `limit` (errno is then ETIMEDOUT).
int accept_within(int listener, milliseconds limit);

// One attempt at connecting to 127.0.0.1:port: the socket, or -1.
int connect_loopback(int port);

// True when `fd` became readable before `deadline`.
bool readable_by(int fd, clock::time_point deadline);

// Exactly n bytes, or fewer when the peer closed or `limit` passed; `closed`,
// when given, tells which.
std::string receive(int fd, std::size_t n, milliseconds limit, bool* closed = nullptr);

// Whatever has already arrived, without waiting.
std::string receive_pending(int fd);

// All of `bytes`, or false when the peer is gone. Never raises SIGPIPE.
bool send_all(int fd, const std::string& bytes);

// Closes `fd` if it is open and marks it -1.
void close_descriptor(int& fd);

}  // namespace equipment
