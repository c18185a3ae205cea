#include "link/messages.h"

#include <algorithm>
#include <cstddef>

#include "link/connection.h"
#include "link/diagnostics.h"
#include "link/stream_reader.h"

namespace {

constexpr const char* LOST_WHILE_GRIDS =
    "[Error] : Connection lose, trying to reconnect...\n";
constexpr const char* LOST = "[Error] : Connection lose\n";
constexpr const char* NOT_CONNECTED =
    "[Error] : trying to send step before connection is established\n";

bool ensure_connection() {
  if (server_socket == NO_CONNECTION) connect_and_greet(0);
  return server_socket != NO_CONNECTION;
}

// After a failed receive the stream is no longer at a message boundary, so
// the connection goes with it.
void lose_connection(const char* message) {
  print_text(message);
  close_connection();
}

// Receives what the reader wants, one receive per part, until the message
// is over; a receive cut short ends it too, after what arrived was placed.
// True when the message is whole or the server ended the exchange.
bool receive_message(stream_reader& reader) {
  char buffer[stream_reader::LARGEST_PART_BYTES];
  while (reader.result() == stream_reader::outcome::wanting) {
    std::int32_t wanted = reader.wanted();
    std::int32_t got = recv_prefix(server_socket, wanted, buffer);
    reader.feed({buffer, std::size_t(got)});
    if (got < wanted) return false;
  }
  return reader.result() == stream_reader::outcome::whole ||
         reader.result() == stream_reader::outcome::ended;
}

}  // namespace

bool receive_grids(grids_message& grids) {
  if (!ensure_connection()) return false;
  stream_reader reader;
  reader.begin(grids);
  if (!receive_message(reader)) {
    lose_connection(LOST_WHILE_GRIDS);
    return false;
  }
  if (reader.result() == stream_reader::outcome::ended) return false;
  wire::value_bytes ack = wire::encode(GRID_ACK_VALUE);
  if (!send_exact(server_socket, wire::VALUE_BYTES, ack.data())) {
    print_text(LOST);  // the connection stays open
    return false;
  }
  return true;
}

bool receive_state(state_message& state) {
  if (!ensure_connection()) return STATE_STOP;
  stream_reader reader;
  reader.begin(state);
  if (!receive_message(reader)) {
    lose_connection(LOST);
    return STATE_STOP;
  }
  return reader.result() == stream_reader::outcome::ended ? STATE_STOP : STATE_CONTINUE;
}

void send_step(step_pair step) {
  if (server_socket == NO_CONNECTION) {
    print_line(NOT_CONNECTED);
    return;
  }
  char bytes[STEP_BYTES];
  for (std::size_t i = 0; i < step.size(); ++i) {
    wire::value_bytes value = wire::encode(step[i]);
    std::copy(value.begin(), value.end(), bytes + i * wire::VALUE_BYTES);
  }
  // The connection stays open: the next receive_state finds out whether it
  // still works.
  if (!send_exact(server_socket, STEP_BYTES, bytes)) print_line(LOST);
}
