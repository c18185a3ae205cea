// Arbitrary bytes as the server's side of the stream, fed to the grid and
// state exchanges through the scripted fake network, and straight to the
// decoding of each message body. The first byte chooses how finely the
// stream arrives (0: as much as asked for at once).
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <span>

#include "link/connection.h"
#include "link/decoding.h"
#include "link/messages.h"
#include "link/wire.h"
#include "tests/fake/fake_socket.h"

namespace {

void decode_directly(std::span<const char> bytes) {
  grid_a_data grid_a{};
  grid_b_data grid_b{};
  decoding::grids(bytes, grid_a, grid_b);
  record_data record{};
  secondary_data secondary{};
  pairs_data pairs{};
  std::int32_t count = 0;
  decoding::state_fixed(bytes, record, secondary, pairs, count);
  triples_data triples;
  decoding::append_triples(bytes, triples);
  // One entry for each triple begun, its last whole value the span's last.
  std::size_t values = bytes.size() / wire::VALUE_BYTES;
  if (triples.size() != (values + TRIPLE_VALUES - 1) / TRIPLE_VALUES) __builtin_trap();
  if (values > 0 &&
      triples[(values - 1) / TRIPLE_VALUES][(values - 1) % TRIPLE_VALUES] !=
          wire::decode(bytes.data() + (values - 1) * wire::VALUE_BYTES))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool silenced = [] {
    std::cout.rdbuf(nullptr);  // diagnostics are not what is under test
    return true;
  }();
  (void)silenced;

  std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
  decode_directly(bytes);

  fake_net::peer server;
  if (size > 0) {
    server.receive_piece = data[0] % 16;
    ++data;
    --size;
  }
  server.inbound.assign(reinterpret_cast<const char*>(data), size);
  fake_net::script plan;
  plan.peers.push_back(server);
  fake_net::reset(plan);
  server_socket = -1;

  grid_a_data grid_a{};
  grid_b_data grid_b{};
  std::int32_t extra = 0;
  record_data record{};
  secondary_data secondary{};
  pairs_data pairs{};
  triples_data triples;
  if (receive_grids(grid_a, grid_b)) {
    while (!receive_state(extra, record, secondary, pairs, triples)) send_step({1, 0});
  }
  std::cout.clear();
  return 0;
}
