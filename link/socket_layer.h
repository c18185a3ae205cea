// The agent's one view of the operating system's sockets.
//
// Everything above this header is platform-neutral. Each platform provides
// the functions below in one file of its own (port/socket_posix.cpp, ...), and the
// build links exactly one of them; tests link a scripted fake instead. No
// platform type or error code crosses this boundary: a socket is a signed
// 32-bit handle, a resolved address is opaque, and a transfer reports a byte
// count or one of two outcomes.
#pragma once

#include <cstdint>

namespace socket_layer {

// A connected (or connecting) stream socket. A platform whose native handle
// is wider converts at this boundary, mapping its invalid value to -1.
using handle = std::int32_t;
inline constexpr handle INVALID_HANDLE = -1;

// Results of send_some / receive_all besides a byte count.
inline constexpr int TRANSFER_ERROR = -1;        // the connection failed
inline constexpr int TRANSFER_INTERRUPTED = -2;  // no byte moved; call again

// Starts the platform's socket library, asking for version 2.2. Returns 0 on
// success or the code that the platform's start-up call reported. A platform
// that needs no start-up returns 0. Called before any socket is opened; where
// a socket could take the number of a closed standard stream (POSIX), each
// closed one is first opened on the null device; where a write to a pipe
// whose reader has gone raises a signal (POSIX), the signal is ignored from
// then on, so that such a write just fails.
int start_library();

// Releases what start_library set up. Called once, at process exit.
void release_library();

// One entry of a resolution result; the platform's own type stands behind it.
struct address;

// Resolves host and service for IPv4, stream sockets, TCP. Returns the first
// entry of the list, or nullptr when resolution failed.
const address* resolve(const char* host, const char* service);

// The entry after `entry` in its list, or nullptr after the last one.
const address* next_address(const address* entry);

// Frees a whole list, given its first entry (as resolve returned it).
void release_addresses(const address* first);

// Creates a socket with the family, type and protocol of `entry`;
// INVALID_HANDLE on failure.
handle create_socket(const address* entry);

// Connects `socket` to the address of `entry`; true on success. The same
// socket may be offered the next entry after a failure.
bool connect_socket(handle socket, const address* entry);

// One send of up to `length` bytes, without any signal on a closed peer.
// Returns the count accepted (which may be short), TRANSFER_ERROR, or
// TRANSFER_INTERRUPTED when a signal came before any byte left.
int send_some(handle socket, const char* data, int length);

// One receive asking the platform to wait until all `length` bytes have
// arrived. Returns the count received (short if the wait ended early), 0 when
// the peer closed in an orderly way, TRANSFER_ERROR, or TRANSFER_INTERRUPTED
// when a signal came before any byte arrived.
int receive_all(handle socket, char* buffer, int length);

// Closes `socket`. Errors are of no interest to the caller.
void close_socket(handle socket);

}  // namespace socket_layer
