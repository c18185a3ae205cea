// Windows Sockets behind socket_layer.h. The library must be started before
// any socket call and released at exit; a SOCKET is an unsigned handle as
// wide as a pointer, kept here in the agent's signed 32-bit handle (handles
// are small in practice; one that would not fit is refused), with
// INVALID_SOCKET becoming -1.
#include "link/socket_layer.h"

#include <winsock2.h>

#include <cstdint>

#include "link/port/socket_addresses.h"

namespace socket_layer {

namespace {

SOCKET native(handle socket) {
  return static_cast<SOCKET>(static_cast<std::uint32_t>(socket));
}

// A failed call's count, told apart into the two outcomes callers handle.
int failure() {
  return WSAGetLastError() == WSAEINTR ? TRANSFER_INTERRUPTED : TRANSFER_ERROR;
}

}  // namespace

int start_library() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data);
}

void release_library() { WSACleanup(); }

handle create_socket(const address* entry) {
  const addrinfo* ai = info(entry);
  SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
  if (s == INVALID_SOCKET) return INVALID_HANDLE;
  if (s > SOCKET(INT32_MAX)) {
    closesocket(s);
    return INVALID_HANDLE;
  }
  return static_cast<handle>(s);
}

bool connect_socket(handle socket, const address* entry) {
  const addrinfo* ai = info(entry);
  return connect(native(socket), ai->ai_addr, int(ai->ai_addrlen)) == 0;
}

int send_some(handle socket, const char* data, int length) {
  int sent = send(native(socket), data, length, 0);
  return sent == SOCKET_ERROR ? failure() : sent;
}

int receive_all(handle socket, char* buffer, int length) {
  int got = recv(native(socket), buffer, length, MSG_WAITALL);
  return got == SOCKET_ERROR ? failure() : got;
}

void close_socket(handle socket) { closesocket(native(socket)); }

}  // namespace socket_layer
