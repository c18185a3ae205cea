#include "link/connection.h"

// <iostream> before socket_runtime: its start-up message may need std::cout
// while this file's statics are constructed.
#include <iostream>
#include <string>

#include "link/diagnostics.h"
#include "link/wire.h"
#include "link/wire_tap.h"

socket_library::socket_library() {
  int code = socket_layer::start_library();
  started_ = code == 0;
  if (!started_) print_text("WSAStartup Fail " + std::to_string(code));
}

socket_library::~socket_library() { socket_layer::release_library(); }

socket_library socket_runtime;

std::int32_t server_socket = NO_CONNECTION;

wire_tap* active_wire_tap = nullptr;

namespace {

// Tries each resolved address in turn on one socket; true at the first that
// accepts.
bool connect_any(socket_layer::handle socket, const socket_layer::address* entry) {
  for (; entry != nullptr; entry = socket_layer::next_address(entry))
    if (socket_layer::connect_socket(socket, entry)) return true;
  return false;
}

}  // namespace

void close_connection() {
  socket_layer::close_socket(server_socket);
  server_socket = NO_CONNECTION;
  if (active_wire_tap) active_wire_tap->closed();
}

std::int32_t open_connection(const char* host, const char* service) {
  const socket_layer::address* list = socket_layer::resolve(host, service);
  if (list == nullptr) return NO_CONNECTION;
  socket_layer::handle socket = socket_layer::create_socket(list);
  if (socket == socket_layer::INVALID_HANDLE) {
    socket_layer::release_addresses(list);
    return NO_CONNECTION;
  }
  bool connected = connect_any(socket, list);
  socket_layer::release_addresses(list);
  if (!connected) {
    socket_layer::close_socket(socket);
    return NO_CONNECTION;
  }
  if (active_wire_tap) active_wire_tap->connected();
  return socket;
}

void connect_and_greet(std::int32_t attempt) {
  if (attempt > MAX_GREET_ATTEMPT) {
    print_text("[Error] : maximum connection try reached!\n");
    return;
  }
  // No pause between tries: the agent is meant to be started alongside its
  // server and to take the connection the moment it listens.
  while (server_socket == NO_CONNECTION)
    server_socket = open_connection(SERVER_HOST, SERVER_SERVICE);
  wire::value_bytes hello = wire::encode(HELLO_VALUE);
  if (send_exact(server_socket, wire::VALUE_BYTES, hello.data())) return;
  close_connection();
  connect_and_greet(attempt + 1);
}

// The platform may accept or deliver fewer bytes than asked while the
// connection is still fine (a signal, or a runtime that returns as soon as
// some bytes are in), so both transfers go on until the whole length has
// moved; only an error or the peer closing ends them early.

bool send_exact(std::int32_t socket, std::int32_t length, const void* data) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    int sent = socket_layer::send_some(socket, next, length);
    if (sent == socket_layer::TRANSFER_INTERRUPTED) continue;
    if (sent <= 0) return false;
    if (active_wire_tap) active_wire_tap->sent(next, sent);
    next += sent;
    length -= sent;
  }
  return true;
}

std::int32_t recv_prefix(std::int32_t socket, std::int32_t length, void* buffer) {
  char* next = static_cast<char*>(buffer);
  std::int32_t received = 0;
  while (received < length) {
    int got = socket_layer::receive_all(socket, next + received, length - received);
    if (got == socket_layer::TRANSFER_INTERRUPTED) continue;
    if (got <= 0) {
      if (active_wire_tap) active_wire_tap->receive_ended(got == 0);
      break;
    }
    if (active_wire_tap) active_wire_tap->received(next + received, got);
    received += got;
  }
  return received;
}

bool recv_exact(std::int32_t socket, std::int32_t length, void* buffer) {
  return recv_prefix(socket, length, buffer) == length;
}
