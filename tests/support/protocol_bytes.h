// The server's side of the stream, built byte by byte for tests, and where
// each field of a message lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "link/connection.h"
#include "link/messages.h"
#include "link/wire.h"

namespace test_bytes {

// Where each field starts, in bytes from the start of its message.
namespace offset {
inline constexpr std::size_t STATUS = 0;
inline constexpr std::size_t EXTRA = wire::VALUE_BYTES;
inline constexpr std::size_t GRID_A = HEADER_BYTES;
inline constexpr std::size_t GRID_B = GRID_A + sizeof(grid_a_data);
inline constexpr std::size_t PRIMARY_RECORD = HEADER_BYTES;
inline constexpr std::size_t SECONDARY_RECORDS = PRIMARY_RECORD + sizeof(record_data);
inline constexpr std::size_t PAIRS = SECONDARY_RECORDS + sizeof(secondary_data);
inline constexpr std::size_t COUNT = PAIRS + sizeof(pairs_data);
inline constexpr std::size_t TRIPLES = COUNT + wire::VALUE_BYTES;
static_assert(GRID_B == 1096 && COUNT == 120 && TRIPLES == std::size_t(STATE_FIXED_BYTES));
}  // namespace offset

inline std::string values(std::initializer_list<std::int32_t> list) {
  std::string out;
  for (std::int32_t v : list) {
    wire::value_bytes b = wire::encode(v);
    out.append(b.data(), b.size());
  }
  return out;
}

inline std::string value(std::int32_t v) { return values({v}); }

// The value that starts `at` bytes into `bytes`.
inline std::int32_t value_at(const std::string& bytes, std::size_t at) {
  return wire::decode(bytes.data() + at);
}

inline const std::string HELLO = value(HELLO_VALUE);
inline const std::string ACK = value(GRID_ACK_VALUE);

// A grid message whose values count up from `first`: grid_a then grid_b,
// row by row.
inline std::string grid_message(std::int32_t first = 1000) {
  std::string out = values({1, 0});
  int n = GRID_A_ROWS * GRID_A_COLUMNS + GRID_B_ROWS * GRID_B_COLUMNS;
  for (int i = 0; i < n; ++i) out += value(first + i);
  return out;
}

// A state message: primary_record {p0, p1, p2, 0, 0}, secondary_records and
// pairs counting up from 100, and `count` triples counting up from 500.
inline std::string state_bytes(std::int32_t p2, std::int32_t count,
                                 std::int32_t extra = 7, std::int32_t p0 = 0,
                                 std::int32_t p1 = 0) {
  std::string out = values({1, extra, p0, p1, p2, 0, 0});
  for (int i = 0; i < SECONDARY_ROWS * RECORD_VALUES + PAIR_ROWS * PAIR_VALUES; ++i)
    out += value(100 + i);
  out += value(count);
  for (int i = 0; i < count * TRIPLE_VALUES; ++i) out += value(500 + i);
  return out;
}

// `state` with its count replaced, the entries left as they are.
inline std::string with_count(std::string state, std::int32_t count) {
  return state.replace(offset::COUNT, wire::VALUE_BYTES, value(count));
}

inline std::string end_message(std::int32_t extra = 0) { return values({0, extra}); }

inline std::string step(std::int32_t first, std::int32_t second) {
  return values({first, second});
}

inline std::string step(step_pair s) { return step(s[0], s[1]); }

// The step message that starts `at` bytes into `bytes`.
inline step_pair decode_step(const std::string& bytes, std::size_t at = 0) {
  return {value_at(bytes, at), value_at(bytes, at + wire::VALUE_BYTES)};
}

}  // namespace test_bytes
