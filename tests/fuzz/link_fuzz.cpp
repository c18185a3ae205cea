// Arbitrary bytes as the server's side of the stream, fed to the stream
// reader and to the grid and state exchanges through the scripted fake
// network. The first byte chooses how finely the stream arrives (0: as much
// as asked for at once). Fed part by part or a byte at a time, the reader
// must place the same values and end the same way.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <iostream>
#include <span>
#include <vector>

#include "link/connection.h"
#include "link/messages.h"
#include "link/stream_reader.h"
#include "tests/fake/fake_socket.h"

namespace {

// Reads the grids and then states from `bytes`, as the agent would, in
// pieces of at most `piece` bytes (0: what the reader wants).
struct read_back {
  grids_message grids;
  std::vector<state_message> states;
  stream_reader::outcome last = stream_reader::outcome::wanting;
};

read_back read_stream(std::span<const char> bytes, std::size_t piece) {
  read_back out;
  stream_reader reader;
  reader.begin(out.grids);
  bool grids = true;
  for (;;) {
    while (reader.wanted() > 0 && !bytes.empty()) {
      std::size_t n = std::min(bytes.size(), std::size_t(reader.wanted()));
      if (piece != 0) n = std::min(n, piece);
      reader.feed(bytes.first(n));
      bytes = bytes.subspan(n);
    }
    out.last = reader.result();
    if (out.last != stream_reader::outcome::whole || bytes.empty()) break;
    if (!grids && out.states.back().triples.size() != std::size_t(reader.count()))
      __builtin_trap();
    grids = false;
    reader.begin(out.states.emplace_back());
  }
  return out;
}

void read_directly(std::span<const char> bytes, std::size_t piece) {
  read_back whole = read_stream(bytes, 0);
  read_back pieces = read_stream(bytes, piece == 0 ? 1 : piece);
  if (whole.last != pieces.last || !(whole.grids == pieces.grids) ||
      whole.states != pieces.states)
    __builtin_trap();
}

}  // namespace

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
  std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
  read_directly(bytes, std::size_t(server.receive_piece));

  server.inbound.assign(bytes.data(), bytes.size());
  fake_net::script plan;
  plan.peers.push_back(server);
  fake_net::reset(plan);
  server_socket = NO_CONNECTION;

  grids_message grids;
  state_message state;
  if (receive_grids(grids)) {
    while (receive_state(state) == STATE_CONTINUE) send_step({1, 0});
  }
  std::cout.clear();
  return 0;
}
