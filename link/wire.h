// Wire values: every field the agent and the server exchange is a 32-bit
// two's-complement integer sent as 4 bytes, least significant byte first,
// whatever the byte order of the machine.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace wire {

inline constexpr int VALUE_BYTES = 4;

using value_bytes = std::array<char, VALUE_BYTES>;

inline value_bytes encode(std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits), static_cast<char>(bits >> 8),
          static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
}

inline std::int32_t decode(const char* bytes) {
  std::uint32_t bits = 0;
  for (int i = VALUE_BYTES - 1; i >= 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int32_t>(bits);
}

// Decodes whole values from `bytes`, one for each of `out`. On a
// little-endian machine the bytes already are the values, so a run costs
// what copying it costs; elsewhere each value is decoded.
inline void decode_run(const char* bytes, std::span<std::int32_t> out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data(), bytes, out.size_bytes());
  } else {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = decode(bytes + i * VALUE_BYTES);
  }
}

// The same for whole rows of values, such as a run of a state's triples.
template <std::size_t N>
void decode_rows(const char* bytes, std::span<std::array<std::int32_t, N>> rows) {
  static_assert(sizeof(std::array<std::int32_t, N>) == N * VALUE_BYTES);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(rows.data(), bytes, rows.size_bytes());
  } else {
    for (std::size_t r = 0; r < rows.size(); ++r)
      decode_run(bytes + r * N * VALUE_BYTES, rows[r]);
  }
}

}  // namespace wire
