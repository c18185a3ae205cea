// Arbitrary bytes as the server's side of the stream, fed to the grid and
// state exchanges through the scripted fake network. The first byte chooses
// how finely the stream arrives (0: as much as asked for at once).
#include <cstddef>
#include <cstdint>
#include <iostream>

#include "link/connection.h"
#include "link/messages.h"
#include "tests/fake/fake_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool silenced = [] {
    std::cout.rdbuf(nullptr);  // diagnostics are not what is under test
    return true;
  }();
  (void)silenced;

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
