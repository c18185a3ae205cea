// The decision's pseudo-random numbers, written out rather than taken from
// std::rand or <random> so that a seed gives the same draws on every
// platform: a 32-bit linear congruential generator whose draws are bits 16
// to 30 of each new state (0..32767).
#pragma once

#include <cstdint>

class decision_generator {
 public:

  explicit decision_generator(std::uint32_t seed) : state_(seed) {}

  std::int32_t draw() {
    state_ = state_ * 214013u + 2531011u;  // wraps modulo 2^32
    return static_cast<std::int32_t>((state_ >> 16) & 0x7fff);
  }

 private:
  std::uint32_t state_;
};
