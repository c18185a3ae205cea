// The server's side of the stream, read as it arrives. The reader does no
// I/O: it says how many bytes it wants next, takes them in pieces of any
// size, places each value as its last byte arrives (whole runs of them at
// once, as a copy would), and says when the message is over and how. The agent feeds it what it receives, the recorder
// what the agent received, the fuzz target arbitrary bytes.
//
// A message is asked for in parts: its header; then, if its status is not 0,
// the rest of its fixed part; then a state's triples, at most
// TRIPLES_PER_PART entries at a time. Every part is one receive for the
// agent, and none asks for a byte beyond the message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/layouts.h"
#include "link/wire.h"

class stream_reader {
 public:
  // Bounds a part of triples, so that a state costs a few receives whatever
  // its count and a receive buffer stays small.
  static constexpr std::int32_t TRIPLES_PER_PART = 4096;
  static constexpr std::int32_t LARGEST_PART_BYTES = TRIPLES_PER_PART * TRIPLE_BYTES;

  enum class outcome {
    wanting,    // the message needs more bytes: wanted() of them
    whole,      // a message with a body is complete
    ended,      // its header said status 0: the server ended the exchange
    bad_count,  // the state's count is negative: the stream is broken
    no_memory,  // the triples that arrived do not fit in memory
  };

  // Where the message stands: after a cut, where it broke.
  enum class part { header, body, triples, over };

  // Begins a message, to be placed into `grids` or `state`, which must
  // outlive the reading. A state's triples are replaced once its count has
  // arrived and is not negative: until then they are the last state's.
  void begin(grids_message& grids);
  void begin(state_message& state);

  // The bytes the part under way still wants; 0 once the message is over.
  std::int32_t wanted() const { return part_bytes_ - part_taken_; }

  // Takes up to wanted() bytes from the front of `bytes` (any beyond are
  // left alone) and says where the message stands.
  outcome feed(std::span<const char> bytes);

  outcome result() const { return result_; }
  part at() const { return part_; }
  // A state's count as the server sent it, once the fixed part is in.
  std::int32_t count() const { return count_; }

 private:
  void start(part p, std::int32_t bytes);
  std::size_t place_run(std::span<const char> bytes);
  std::span<std::int32_t> body_run();
  std::size_t place_triples(std::span<const char> bytes);
  void place(std::int32_t value);
  void place_header(std::int32_t value);
  void place_body(std::int32_t value);
  void place_triple(std::int32_t value);
  void body_done();
  void next_triples();
  void finish(outcome how);

  grids_message* grids_ = nullptr;
  state_message* state_ = nullptr;
  std::int32_t* status_ = nullptr;
  std::int32_t* extra_ = nullptr;

  part part_ = part::over;
  std::int32_t part_bytes_ = 0;
  std::int32_t part_taken_ = 0;
  std::int32_t value_ = 0;  // of the part, the next to arrive
  std::int32_t count_ = 0;
  std::int32_t triples_left_ = 0;  // after the part under way
  outcome result_ = outcome::wanting;

  // The bytes of a value that came split across pieces.
  std::array<char, wire::VALUE_BYTES> split_{};
  int split_bytes_ = 0;
};
