// std::mt19937's numbers, the ones the C++ standard fixes for each seed,
// made 32 bits wide and 624 at a time by loops a compiler turns into vector
// instructions: some four times as fast as the library's engine, whose
// words are 64 bits wide, where a bootstrap over a million states draws a
// thousand million numbers and the generator was the larger part of its
// time.
#pragma once

#include <cstdint>

namespace paired {

class twister {
 public:
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xffffffffu; }

  explicit twister(std::uint32_t seed) {
    state_[0] = seed;
    for (std::uint32_t i = 1; i < N; ++i)
      state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  }
  result_type operator()() {
    if (next_ == N) twist();
    std::uint32_t y = state_[next_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
  }

 private:
  static constexpr std::uint32_t N = 624, M = 397;
  static std::uint32_t mixed(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
  }
  // The first loop's count a multiple of 8, which lets a compiler's
  // cheapest vectorising take it; each loop reads words it has not yet
  // written, or wrote more than a vector's width before.
  void twist() {
    std::uint32_t i = 0;
    for (; i < 224; ++i) state_[i] = mixed(state_[i], state_[i + 1], state_[i + M]);
    for (; i < N - M; ++i) state_[i] = mixed(state_[i], state_[i + 1], state_[i + M]);
    for (; i < N - 1; ++i) state_[i] = mixed(state_[i], state_[i + 1], state_[i + M - N]);
    state_[N - 1] = mixed(state_[N - 1], state_[0], state_[M - 1]);
    next_ = 0;
  }

  std::uint32_t state_[N];
  std::uint32_t next_ = N;
};

}  // namespace paired
