/*
 * Resolves names into a getaddrinfo list, walked and freed through opaque pointers; the caller
 * releases it once, from its head.
 */
#include "link/port/socket_addresses.h"

namespace socket_layer {

namespace {

const address* entry_of(const addrinfo* info) {
  return reinterpret_cast<const address*>(info);
}

}  // namespace

const address* resolve(const char* host, const char* service) {
  addrinfo hints{};
  // One family, type and protocol for all entries lets open_connection try each on a single
  // socket.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, service, &hints, &list) != 0) return nullptr;
  return entry_of(list);
}

const address* next_address(const address* entry) {
  return entry_of(info(entry)->ai_next);
}

void release_addresses(const address* first) {
  freeaddrinfo(const_cast<addrinfo*>(info(first)));
}

}  // namespace socket_layer
