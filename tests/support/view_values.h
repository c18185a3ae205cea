// Values for a view's test: every value differs from the next, so that a
// value read into the wrong place changes the view's fold
// (view_checksum.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/protocol_bytes.h"

namespace test_bytes {

// Values that differ from place to place, so that a value read into the
// wrong place changes the fold.
struct value_source {
  std::uint32_t state;
  std::int32_t next() {
    state = state * 1103515245u + 12345u;
    return static_cast<std::int32_t>(state);
  }
};

inline std::string encode_all(const std::vector<std::int32_t>& list) {
  std::string out;
  for (std::int32_t v : list) out += value(v);
  return out;
}

inline std::vector<std::int32_t> grid_body(value_source& source) {
  std::vector<std::int32_t> body;
  for (int i = 0; i < shape::GRID_VALUES; ++i)
    body.push_back(source.next());
  return body;
}

// A state without its status: extra, the fixed part, the count, the triples.
inline std::vector<std::int32_t> state_body(value_source& source, std::int32_t count) {
  std::vector<std::int32_t> body;
  const int fixed = 1 + shape::STATE_FIXED_VALUES;
  for (int i = 0; i < fixed; ++i) body.push_back(source.next());
  body.push_back(count);
  for (int i = 0; i < count * 3; ++i) body.push_back(source.next());
  return body;
}

}  // namespace test_bytes
