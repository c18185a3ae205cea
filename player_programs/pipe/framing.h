// The pipe's framing: the messages between the pipe (the agent's side) and
// a player process, byte for byte (docs/pipe-protocol.md). Every message is
// a head of two unsigned 32-bit words, its kind and the length of its body,
// then the body; every number is little-endian, whatever the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/decision.h"

namespace pipe_framing {

inline constexpr std::uint32_t VERSION = 2;
inline constexpr std::string_view MAGIC = "STEPPIPE";
inline constexpr std::size_t HEAD_BYTES = 8;

// Kinds: the pipe's messages, then the player's (high bit set).
enum kind : std::uint32_t {
  HELLO = 1,
  GRIDS = 2,
  STATE = 3,
  STATE_IN_FILE = 4,
  PLAYER_HELLO = 0x81,
  ANSWER = 0x82,
  OFFER = 0x83,
  NOTE_NUMBER = 0x84,
  NOTE_TEXT = 0x85,
};

// The longest body a player's message may have: a text note of a full name
// and 4 KiB of text. Anything longer is no message of the pipe.
inline constexpr std::size_t MAX_PLAYER_BODY = 12 + 64 + 4096;

// The pipe's messages, whole, head included.
std::string hello();
std::string grids(const grid_a_data& a, const grid_b_data& b);
// `request` is the pipe's own count of the states it has handed over (a
// replay may hand one state index over again); `deadline_ns` is on the
// player's own clock (see the greeting). `reuse`, a spent state's bytes,
// lends its room: a big state's copy then touches no page for the first time.
std::string state(std::int64_t request, const step_view& view, std::int64_t deadline_ns,
                  std::string reuse = {});

// A state whose body is at least this long goes through the state file
// when there is one: a pipe holds 1 MiB at most, and a body read from a
// file is one call, with no writer to wait for.
inline constexpr std::size_t FILE_BODY_BYTES = 1 << 16;
// A state's body without its triples: with the triples after it, what
// state() has after its head, and what the state file holds.
inline constexpr std::size_t STATE_FIELD_BYTES = 144;
std::string state_fields(std::int64_t request, const step_view& view, std::int64_t deadline_ns);
// The message that points at a state's body in the state file: its
// request, the file's descriptor in the player, the body's length and
// where in the file it begins.
std::string state_in_file(std::int64_t request, int descriptor, std::uint32_t length,
                          std::uint64_t offset);

// What a player sends.
struct player_hello {
  std::uint32_t version;
  std::int64_t clock_ns;  // the player's clock as it wrote the greeting
};
struct answer {
  std::int64_t request;
  step_pair step;
  bool is_offer;
};
struct note {
  std::int64_t request;
  std::string name;
  std::optional<double> number;  // none: a text note
  std::string text;
};
using player_message = std::variant<player_hello, answer, note>;

// Reads a player's messages out of whatever bytes arrive. take() adds
// bytes; next() gives each whole message in turn, nothing while one is
// incomplete, and once the bytes are no message of the pipe, sets broken()
// to what is wrong with them and gives nothing more.
class player_reader {
 public:
  void take(const char* bytes, std::size_t n) { buffer_.append(bytes, n); }
  std::optional<player_message> next();
  const std::string& broken() const { return broken_; }
  // Bytes taken and not yet read as a message.
  std::size_t pending() const { return buffer_.size() - at_; }

 private:
  std::optional<player_message> refuse(std::string why);

  std::string buffer_;
  std::size_t at_ = 0;
  std::string broken_;
};

// The player's messages as bytes, for tests and for players in C++.
std::string player_hello_bytes(std::uint32_t version, std::int64_t clock_ns);
std::string answer_bytes(std::int64_t request, step_pair step, bool is_offer = false);
std::string note_bytes(std::int64_t request, std::string_view name, double value);
std::string note_bytes(std::int64_t request, std::string_view name, std::string_view text);

}  // namespace pipe_framing
