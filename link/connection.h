// The agent's single connection to the server: the socket library's
// lifetime, the connection handle, connecting with a greeting, and the two
// exact-length transfers every message is built on.
#pragma once

#include <cstdint>

#include "link/socket_layer.h"

inline constexpr const char* SERVER_HOST = "localhost";
inline constexpr const char* SERVER_SERVICE = "8888";
inline constexpr std::int32_t HELLO_VALUE = 2;
// The highest attempt number that may still send a greeting: one call of
// connect_and_greet(0) tries at most four fresh connections.
inline constexpr std::int32_t MAX_GREET_ATTEMPT = 3;

// Starts the socket library when constructed and releases it when destroyed.
// One instance, socket_runtime, lives for the whole process.
class socket_library {
 public:
  socket_library();
  ~socket_library();
  socket_library(const socket_library&) = delete;
  socket_library& operator=(const socket_library&) = delete;

  // False after a failed start-up: no connection can ever be made then.
  bool started() const { return started_; }

 private:
  bool started_;
};

extern socket_library socket_runtime;

// What server_socket holds while no connection is open.
inline constexpr std::int32_t NO_CONNECTION = -1;

// The connection, or NO_CONNECTION. Main thread only.
extern std::int32_t server_socket;

// Closes server_socket and marks it NO_CONNECTION: after a failed receive the stream
// can no longer be trusted to be at a message boundary.
void close_connection();

// Resolves and connects; the socket, or NO_CONNECTION. Leaves server_socket alone.
std::int32_t open_connection(const char* host, const char* service);

// Makes sure server_socket holds a greeted connection, trying again without
// pause until a server accepts. Gives up (server_socket NO_CONNECTION) once the greeting
// has failed on attempts up to MAX_GREET_ATTEMPT; callers pass 0 and look at
// server_socket afterwards.
void connect_and_greet(std::int32_t attempt);

// True once all `length` bytes were sent. A partial send goes on with the
// rest; a failure or a closed connection before the end is false.
bool send_exact(std::int32_t socket, std::int32_t length, const void* data);

// How many of `length` bytes were received into `buffer`: all of them, or
// those that came before the peer closed or the connection failed. Blocks
// without a time limit.
std::int32_t recv_prefix(std::int32_t socket, std::int32_t length, void* buffer);

// True once exactly `length` bytes were received into `buffer`.
bool recv_exact(std::int32_t socket, std::int32_t length, void* buffer);
