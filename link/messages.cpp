#include "link/messages.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <stdexcept>

#include "link/connection.h"
#include "link/decoding.h"
#include "link/diagnostics.h"

namespace {

constexpr const char* LOST_WHILE_GRIDS =
    "[Error] : Connection lose, trying to reconnect...\n";
constexpr const char* LOST = "[Error] : Connection lose\n";
constexpr const char* NOT_CONNECTED =
    "[Error] : trying to send step before connection is established\n";

struct header {
  std::int32_t status;
  std::int32_t extra;
};

bool ensure_connection() {
  if (server_socket == -1) connect_and_greet(0);
  return server_socket != -1;
}

// After a failed receive the stream is no longer at a message boundary, so
// the connection goes with it.
void lose_connection(const char* message) {
  print_formatted(message);
  close_connection();
}

bool read_header(header& out) {
  char bytes[HEADER_BYTES];
  if (!recv_exact(server_socket, HEADER_BYTES, bytes)) return false;
  out.status = wire::decode(bytes);
  out.extra = wire::decode(bytes + wire::VALUE_BYTES);
  return true;
}

// The triples come in receives of at most this many entries, so a state
// costs a few receives whatever its count, the buffer stays bounded, and no
// receive asks for a byte beyond the state.
constexpr std::int32_t TRIPLES_PER_RECEIVE = 4096;

// Entries that the memory cannot hold end the read as a cut would: a server
// that backs a count near 2^31 sends 24 GiB, and a 32-bit process runs out of
// address space long before the last of them.
bool hold_triples(std::span<const char> bytes, triples_data& triples) {
  try {
    decoding::append_triples(bytes, triples);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // beyond the vector's max_size
  }
  return false;
}

// The count is the server's word: a negative one is a broken stream, and a
// large one is trusted only as far as entries actually arrive, so memory
// grows with the bytes received, never with the count alone.
bool read_triples(std::int32_t count, triples_data& triples) {
  if (count < 0) return false;
  triples.clear();
  char chunk[TRIPLES_PER_RECEIVE * TRIPLE_BYTES];
  for (std::int32_t left = count; left > 0;) {
    std::int32_t length = std::min(left, TRIPLES_PER_RECEIVE) * TRIPLE_BYTES;
    std::int32_t got = recv_prefix(server_socket, length, chunk);
    if (!hold_triples({chunk, std::size_t(got)}, triples) || got < length) return false;
    left -= length / TRIPLE_BYTES;
  }
  return true;
}

}  // namespace

bool receive_grids(grid_a_data& grid_a, grid_b_data& grid_b) {
  if (!ensure_connection()) return false;
  header head{};
  if (!read_header(head)) {
    lose_connection(LOST_WHILE_GRIDS);
    return false;
  }
  if (head.status == 0) return false;
  // One receive for the whole fixed-size body; whatever arrived before a
  // cut is still put in place.
  char body[GRID_BODY_BYTES];
  std::int32_t got = recv_prefix(server_socket, GRID_BODY_BYTES, body);
  decoding::grids({body, std::size_t(got)}, grid_a, grid_b);
  if (got < GRID_BODY_BYTES) {
    lose_connection(LOST_WHILE_GRIDS);
    return false;
  }
  wire::value_bytes ack = wire::encode(GRID_ACK_VALUE);
  if (!send_exact(server_socket, wire::VALUE_BYTES, ack.data())) {
    print_formatted(LOST);  // the connection stays open
    return false;
  }
  return true;
}

bool receive_state(std::int32_t& extra_out, record_data& primary_record,
                   secondary_data& secondary_records, pairs_data& pairs,
                   triples_data& triples) {
  if (!ensure_connection()) return true;
  header head{};
  if (!read_header(head)) {
    lose_connection(LOST);
    return true;
  }
  extra_out = head.extra;
  if (head.status == 0) return true;
  // The header comes alone (after status 0 nothing follows), then the rest
  // of the fixed part in one receive, then the triples.
  char fixed[STATE_BODY_FIXED_BYTES];
  std::int32_t got = recv_prefix(server_socket, STATE_BODY_FIXED_BYTES, fixed);
  std::int32_t count = 0;
  decoding::state_fixed({fixed, std::size_t(got)}, primary_record, secondary_records, pairs,
                        count);
  if (got < STATE_BODY_FIXED_BYTES || !read_triples(count, triples)) {
    lose_connection(LOST);
    return true;
  }
  return false;
}

void send_step(step_pair step) {
  if (server_socket == -1) {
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
