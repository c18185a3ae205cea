#include "link/decoding.h"

#include <array>
#include <cstddef>

#include "link/wire.h"

namespace decoding {

namespace {

// Takes values off the front of a byte span, each straight into its place,
// until fewer bytes than a value are left.
class value_reader {
 public:
  explicit value_reader(std::span<const char> bytes) : bytes_(bytes) {}

  bool exhausted() const { return bytes_.size() < std::size_t(wire::VALUE_BYTES); }

  void take(std::int32_t& value) {
    if (exhausted()) return;
    value = wire::decode(bytes_.data());
    bytes_ = bytes_.subspan(wire::VALUE_BYTES);
  }

  template <std::size_t N>
  void take(std::array<std::int32_t, N>& row) {
    for (std::int32_t& value : row) take(value);
  }

  template <std::size_t ROWS, std::size_t COLUMNS>
  void take(std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows) {
    for (auto& row : rows) take(row);
  }

 private:
  std::span<const char> bytes_;
};

}  // namespace

void grids(std::span<const char> bytes, grid_a_data& grid_a, grid_b_data& grid_b) {
  value_reader in(bytes);
  in.take(grid_a);
  in.take(grid_b);
}

void state_fixed(std::span<const char> bytes, record_data& primary_record,
                 secondary_data& secondary_records, pairs_data& pairs, std::int32_t& count) {
  value_reader in(bytes);
  in.take(primary_record);
  in.take(secondary_records);
  in.take(pairs);
  in.take(count);
}

void append_triples(std::span<const char> bytes, triples_data& triples) {
  std::size_t values = bytes.size() / std::size_t(wire::VALUE_BYTES);
  std::size_t first = triples.size();
  // resize, not reserve: its growth is geometric however the bytes are cut.
  triples.resize(first + (values + TRIPLE_VALUES - 1) / TRIPLE_VALUES);
  value_reader in(bytes);
  for (std::size_t i = first; i < triples.size(); ++i) in.take(triples[i]);
}

}  // namespace decoding
