// Wire values: every field the agent and the server exchange is a 32-bit
// two's-complement integer sent as 4 bytes, least significant byte first,
// whatever the byte order of the machine.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace wire
