// The server's side of the stream, built byte by byte for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "link/messages.h"
#include "link/wire.h"

namespace test_bytes {

inline std::string values(std::initializer_list<std::int32_t> list) {
  std::string out;
  for (std::int32_t v : list) {
    wire::value_bytes b = wire::encode(v);
    out.append(b.data(), b.size());
  }
  return out;
}

inline std::string value(std::int32_t v) { return values({v}); }

inline const std::string HELLO = value(2);
inline const std::string ACK = value(1);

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
inline std::string state_message(std::int32_t p2, std::int32_t count,
                                 std::int32_t extra = 7, std::int32_t p0 = 0,
                                 std::int32_t p1 = 0) {
  std::string out = values({1, extra, p0, p1, p2, 0, 0});
  for (int i = 0; i < SECONDARY_ROWS * RECORD_VALUES + PAIR_ROWS * PAIR_VALUES; ++i)
    out += value(100 + i);
  out += value(count);
  for (int i = 0; i < count * TRIPLE_VALUES; ++i) out += value(500 + i);
  return out;
}

inline std::string end_message(std::int32_t extra = 0) { return values({0, extra}); }

inline std::string step(std::int32_t first, std::int32_t second) {
  return values({first, second});
}

inline std::string step(step_pair s) { return step(s[0], s[1]); }

}  // namespace test_bytes
