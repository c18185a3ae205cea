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
//
// The modulo is taken by multiplying with a 64-bit inverse of n, which
// gives x % n exactly for every 32-bit x and n (Lemire, Kaser and Kurz,
// "Faster remainder by direct computation", 2019): a resample of a million
// states draws a million indexes, and a division each was a large part of
// its time.
class index_below {
 public:
  explicit index_below(std::uint32_t n)
      : n_(n), skipped_(std::uint32_t(0u - n) % n), inverse_(~std::uint64_t(0) / n + 1) {}
  // `generator`: std::mt19937, or paired::twister, which gives its numbers
  template <class GENERATOR>
  std::uint32_t operator()(GENERATOR& generator) const {
    for (;;) {
      std::uint32_t x = std::uint32_t(generator());
      if (x >= skipped_) return remainder(x);
    }
  }
  // x % n: the top 32 bits of the 96-bit product of x / n's fractional
  // part and n, made of two 64-bit products (no 128-bit type, which 32-bit
  // machines lack; their sum cannot pass 2^64).
  std::uint32_t remainder(std::uint32_t x) const {
    std::uint64_t fraction = inverse_ * x;  // x / n's fractional part, in 64 bits
    std::uint64_t high = (fraction >> 32) * n_, low = (fraction & 0xffffffffu) * n_;
    return std::uint32_t((high + (low >> 32)) >> 32);
  }

 private:
  std::uint32_t n_, skipped_;  // skipped_: 2^32 mod n, the draws that would favour some
  std::uint64_t inverse_;      // 2^64 / n, rounded up (0 for n = 1, whose remainder is 0)
};

// A figure and its 95 % interval.
struct interval {
  double estimate = 0, low = 0, high = 0;
};

}  // namespace paired
