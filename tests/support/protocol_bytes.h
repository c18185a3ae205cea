// The server's side of the stream, built byte by byte for tests, and where
// each field of a message lies. Every size, offset and value is written out
// here as the protocol fixes it, not taken from the agent's sources, so that
// a change of any of them in the agent fails the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "link/messages.h"

namespace test_bytes {

// Message and field sizes, in bytes. A state message is
// STATE_FIXED + TRIPLE * count long.
namespace size {
inline constexpr std::size_t VALUE = 4;
inline constexpr std::size_t HEADER = 8;
inline constexpr std::size_t GRID_MESSAGE = 2184;
inline constexpr std::size_t STATE_FIXED = 124;
inline constexpr std::size_t TRIPLE = 12;
inline constexpr std::size_t STEP = 8;
}  // namespace size

// How many values each part holds: grid_a is 16 rows of 17, grid_b 17 rows
// of 16; between the state's header and its count come 5 + 3 * 5 + 4 * 2.
namespace shape {
inline constexpr int GRID_A_COLUMNS = 17;
inline constexpr int GRID_B_COLUMNS = 16;
inline constexpr int GRID_A_VALUES = 16 * 17;
inline constexpr int GRID_VALUES = GRID_A_VALUES + 17 * 16;
inline constexpr int STATE_FIXED_VALUES = 5 + 3 * 5 + 4 * 2;
}  // namespace shape

// Where each field starts, in bytes from the start of its message.
namespace offset {
inline constexpr std::size_t STATUS = 0;
inline constexpr std::size_t EXTRA = 4;
inline constexpr std::size_t GRID_A = 8;
inline constexpr std::size_t GRID_B = 1096;
inline constexpr std::size_t PRIMARY_RECORD = 8;
inline constexpr std::size_t SECONDARY_RECORDS = 28;
inline constexpr std::size_t PAIRS = 88;
inline constexpr std::size_t COUNT = 120;
inline constexpr std::size_t TRIPLES = 124;
}  // namespace offset

// Each value as 4 bytes, least significant first.
inline std::string values(std::initializer_list<std::int32_t> list) {
  std::string out;
  for (std::int32_t v : list)
    for (int shift = 0; shift < 32; shift += 8)
      out += static_cast<char>((static_cast<std::uint32_t>(v) >> shift) & 0xffu);
  return out;
}

inline std::string value(std::int32_t v) { return values({v}); }

// The value that starts `at` bytes into `bytes`.
inline std::int32_t value_at(const std::string& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = size::VALUE; i-- > 0;)
    bits = (bits << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return static_cast<std::int32_t>(bits);
}

inline const std::string HELLO{"\x02\x00\x00\x00", 4};
inline const std::string ACK{"\x01\x00\x00\x00", 4};

// A grid message whose values count up from `first`: grid_a then grid_b,
// row by row.
inline std::string grid_message(std::int32_t first = 1000) {
  std::string out = values({1, 0});
  for (int i = 0; i < shape::GRID_VALUES; ++i) out += value(first + i);
  return out;
}

// A state message: primary_record {p0, p1, p2, 0, 0}, secondary_records and
// pairs counting up from 100, and `count` triples counting up from 500.
inline std::string state_bytes(std::int32_t p2, std::int32_t count,
                                 std::int32_t extra = 7, std::int32_t p0 = 0,
                                 std::int32_t p1 = 0) {
  std::string out = values({1, extra, p0, p1, p2, 0, 0});
  for (int i = 0; i < shape::STATE_FIXED_VALUES - 5; ++i) out += value(100 + i);
  out += value(count);
  for (int i = 0; i < count * 3; ++i) out += value(500 + i);
  return out;
}

// `state` with its count replaced, the entries left as they are.
inline std::string with_count(std::string state, std::int32_t count) {
  return state.replace(offset::COUNT, size::VALUE, value(count));
}

inline std::string end_message(std::int32_t extra = 0) { return values({0, extra}); }

inline std::string step(std::int32_t first, std::int32_t second) {
  return values({first, second});
}

inline std::string step(step_pair s) { return step(s[0], s[1]); }

// The step message that starts `at` bytes into `bytes`.
inline step_pair decode_step(const std::string& bytes, std::size_t at = 0) {
  return {value_at(bytes, at), value_at(bytes, at + size::VALUE)};
}

}  // namespace test_bytes
