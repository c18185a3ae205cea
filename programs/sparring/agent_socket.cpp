/*
 * Holds the listening and the connected descriptor of one match and hands every transfer to the
 * loopback helpers. Calls go in order: listen, accept, then reads and sends; the destructor closes
 * both ends.
 */
#include "programs/sparring/agent_socket.h"

#include <sys/socket.h>

#include "lib/equipment/loopback.h"

namespace sparring {

agent_socket::~agent_socket() { close_all(); }

bool agent_socket::listen_loopback(int port) {
  listener_ = equipment::listen_loopback(port, 1);
  return listener_ >= 0;
}

bool agent_socket::accept_agent(milliseconds limit) {
  connection_ = equipment::accept_within(listener_, limit);
  // Closed whether or not an agent came, so a second accept needs a new listen_loopback first.
  equipment::close_descriptor(listener_);
  return connection_ >= 0;
}

std::string agent_socket::read(std::size_t n, milliseconds limit, bool& closed) {
  return equipment::receive(connection_, n, limit, &closed);
}

std::string agent_socket::read_pending() { return equipment::receive_pending(connection_); }

bool agent_socket::send(const std::string& bytes) {
  return equipment::send_all(connection_, bytes);
}

// Only the sending half ends: a cut match still reads from connection_ afterwards.
void agent_socket::shut_sending() { shutdown(connection_, SHUT_WR); }

void agent_socket::close_all() {
  equipment::close_descriptor(connection_);
  equipment::close_descriptor(listener_);
}

}  // namespace sparring
