// Name resolution as every platform's socket layer does it: each offers
// getaddrinfo and its addrinfo list, declared in headers of its own, and the
// opaque address of socket_layer.h is one entry of that list. For the
// platform files (socket_posix.cpp, socket_windows.cpp) and
// socket_addresses.cpp only.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include "link/socket_layer.h"

namespace socket_layer {

// The platform's entry behind an address.
inline const addrinfo* info(const address* entry) {
  return reinterpret_cast<const addrinfo*>(entry);
}

}  // namespace socket_layer
