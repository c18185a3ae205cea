// A scripted stand-in for the platform's sockets, linked into the unit tests
// in place of link/port/socket_posix.cpp. A test describes what the network and each
// server connection will do, runs link code against it, and reads back what
// was sent and what is still open. No real socket is touched.
#pragma once

#include <deque>
#include <map>
#include <string>

namespace fake_net {

// The server side of one accepted connection.
struct peer {
  std::string inbound;      // what the server sends; then it closes
  int sends_accepted = -1;  // sends that succeed before every later one fails; -1: all
  int send_piece = 0;       // when > 0, a send accepts at most this many bytes
  int receive_piece = 0;    // when > 0, a receive returns at most this many bytes
  bool interrupt_first = false;  // every transfer is interrupted once before it moves bytes
};

struct script {
  int start_code = 0;       // what start_library reports
  int failed_resolves = 0;  // resolutions that fail before they work
  int failed_creates = 0;   // socket creations that fail before they work
  int failed_connects = 0;  // connects that fail before they work
  int addresses = 1;        // entries in every resolution result
  std::deque<peer> peers;   // each successful connect takes the next one
  // Number (counting from 1) of the fallible call (resolve, create, connect,
  // send, receive) that fails whatever the rest of the script says; 0: none.
  long fail_call = 0;
};

// What a socket saw.
struct socket_record {
  std::string outbound;  // every byte the agent sent on it
  bool connected = false;
  bool closed = false;
};

// Replaces the script and forgets everything seen so far.
void reset(script plan);

// Sockets by handle, in the order they were created.
std::map<int, socket_record> sockets();

// The outbound bytes of each connected socket, in order of connection.
std::deque<std::string> connections_outbound();

// The kind of every fallible call made so far, in order: 'r'esolve,
// 'c'reate, co'n'nect, 's'end, rec'v'.
const std::string& call_kinds();

int open_socket_count();
int live_address_lists();

}  // namespace fake_net
