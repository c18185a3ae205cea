// The server's end of the one agent connection: loopback-only listening,
// and transfers that never wait longer than they are told to.
#pragma once

#include <chrono>
#include <string>

namespace sparring {

using std::chrono::milliseconds;

class agent_socket {
 public:
  agent_socket() = default;
  ~agent_socket();
  agent_socket(const agent_socket&) = delete;
  agent_socket& operator=(const agent_socket&) = delete;

  // Listens on 127.0.0.1:port with address reuse; false (with errno set)
  // when the port cannot be had.
  bool listen_loopback(int port);
  // Waits up to `limit` for the agent and stops listening; false (with
  // errno ETIMEDOUT when none came) without one.
  bool accept_agent(milliseconds limit);

  // Exactly n bytes, or fewer when the agent closed or `limit` passed;
  // `closed` tells which.
  std::string read(std::size_t n, milliseconds limit, bool& closed);
  // Whatever has already arrived, without waiting.
  std::string read_pending();
  // All of `bytes`, or false when the agent is gone.
  bool send(const std::string& bytes);
  // Ends the server's sending side; the agent sees the connection closed,
  // and the server can still hear what the agent does about it.
  void shut_sending();
  void close_all();

 private:
  int listener_ = -1;
  int connection_ = -1;
};

}  // namespace sparring
