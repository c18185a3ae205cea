// Numbers drawn from std::mt19937 and mapped to indexes here rather than
// by a library distribution, whose mapping the standard leaves open: the
// same seeds give the same resamples, and so the same intervals, on every
// machine.
#pragma once

#include <cstdint>
#include <random>

namespace paired {

// Numbers from 0 to n - 1, every one as likely: the generator's output
// below the largest multiple of n it can reach, taken modulo n.
class index_below {
 public:
  explicit index_below(std::uint32_t n) : n_(n), skipped_(std::uint32_t(0u - n) % n) {}
  std::uint32_t operator()(std::mt19937& generator) const {
    for (;;) {
      std::uint32_t x = std::uint32_t(generator());
      if (x >= skipped_) return x % n_;
    }
  }

 private:
  std::uint32_t n_, skipped_;  // skipped_: 2^32 mod n, the draws that would favour some
};

// A figure and its 95 % interval.
struct interval {
  double estimate = 0, low = 0, high = 0;
};

}  // namespace paired
