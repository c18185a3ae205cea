/*
 * Hashes a state's values into 64 bits and turns the digest into fixed-width hex and back. The
 * hash depends on order, so digests compare only when the values are fed in the same sequence.
 */
#include "lib/transcript/state_digest.h"

#include <cstdio>

namespace transcript {
namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull, FNV_PRIME = 0x100000001b3ull;

class fnv1a {
 public:
  void add(std::int32_t value) {
    std::uint32_t bits = std::uint32_t(value);
    for (int byte = 0; byte < 4; ++byte) {
      // Shifting picks the bytes by value, whatever the machine's own byte order: 258 goes in as
      // 2, 1, 0, 0.
      hash_ = (hash_ ^ ((bits >> (8 * byte)) & 0xffu)) * FNV_PRIME;
    }
  }
  template <class ROWS>
  void add_all(const ROWS& rows) {
    for (const auto& row : rows)
      for (std::int32_t value : row) add(value);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = FNV_OFFSET;
};

}  // namespace

std::uint64_t state_digest(const state_message& s) {
  fnv1a h;
  h.add(s.status);
  h.add(s.extra);
  for (std::int32_t value : s.primary_record) h.add(value);
  h.add_all(s.secondary_records);
  h.add_all(s.pairs);
  h.add(std::int32_t(s.triples.size()));
  h.add_all(s.triples);
  return h.value();
}

std::string digest_text(std::uint64_t digest) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

std::optional<std::uint64_t> digest_of_text(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t digest = 0;
  for (char c : text) {
    // Uppercase digits are refused, so a digest has just one text: the one digest_text writes.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    digest = digest << 4 | std::uint64_t(digit);
  }
  return digest;
}

}  // namespace transcript
