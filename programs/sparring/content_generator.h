// The sparring server's pseudo-random numbers, written out rather than
// taken from <random>: the standard fixes std::mt19937's draws but leaves
// what std::uniform_int_distribution makes of them to each library, so a
// seed played other states with another standard library. Here both the
// generator (SplitMix64) and its mapping to a range are this project's, in
// whole-number arithmetic that every platform does alike, so a seed gives
// the same grids and states everywhere.
#pragma once

#include <cstdint>

namespace sparring {

class content_generator {
 public:
  explicit content_generator(std::uint64_t seed) : state_(seed) {}

  // The next 64 bits: SplitMix64 (a Weyl sequence, then a mix of its bits).
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // A whole number from low to high, both included, each as likely as the
  // others: a draw's upper 32 bits modulo the size of the range, drawn
  // again when they fall in the last round of the range, which is not whole
  // and would favour the low values.
  std::int32_t between(std::int32_t low, std::int32_t high) {
    const std::uint64_t span = std::uint64_t(std::int64_t(high) - low) + 1;  // 1 .. 2^32
    const std::uint64_t limit = (std::uint64_t(1) << 32) - (std::uint64_t(1) << 32) % span;
    std::uint64_t draw;
    do {
      draw = next() >> 32;
    } while (draw >= limit);
    return std::int32_t(std::int64_t(low) + std::int64_t(draw % span));
  }

 private:
  std::uint64_t state_;
};

}  // namespace sparring
