#include "link/messages.h"

#include <algorithm>
#include <cstddef>

#include "link/connection.h"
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

// Bodies are read one value at a time, each straight into its place, so a
// failure leaves every value before it filled.
bool read_value(std::int32_t& value) {
  wire::value_bytes bytes;
  if (!recv_exact(server_socket, wire::VALUE_BYTES, bytes.data())) return false;
  value = wire::decode(bytes.data());
  return true;
}

template <std::size_t N>
bool read_values(std::array<std::int32_t, N>& row) {
  for (std::int32_t& value : row)
    if (!read_value(value)) return false;
  return true;
}

template <std::size_t ROWS, std::size_t COLUMNS>
bool read_values(std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows) {
  for (auto& row : rows)
    if (!read_values(row)) return false;
  return true;
}

// The count is the server's word: a negative one is a broken stream, and a
// large one is trusted only as far as entries actually arrive, so memory
// grows with the bytes received, never with the count alone.
bool read_triples(triples_data& triples) {
  std::int32_t count = 0;
  if (!read_value(count) || count < 0) return false;
  auto wanted = static_cast<std::size_t>(count);
  if (triples.size() > wanted) triples.resize(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i == triples.size()) triples.emplace_back();
    if (!read_values(triples[i])) return false;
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
  if (!read_values(grid_a) || !read_values(grid_b)) {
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
  bool whole = read_values(primary_record) && read_values(secondary_records) &&
               read_values(pairs) && read_triples(triples);
  if (!whole) {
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
