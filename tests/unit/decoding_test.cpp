// Message bodies decoded from bytes cut anywhere: the whole values that
// arrived are in place, nothing after them is touched, and triples grow with
// the bytes alone.
#include <gtest/gtest.h>

#include <span>

#include "link/decoding.h"
#include "tests/support/protocol_bytes.h"

namespace {

using namespace test_bytes;

// Feeds the decoders prefixes of valid bodies and checks which outputs change. Buffers start from
// known values, so a value written past the cut shows up as clearly as one missed; -7 can't be
// mistaken for a grid value, since those count up from 1000. Grids and the fixed part fill buffers
// of fixed size, while triples append to a vector.
constexpr std::int32_t UNTOUCHED = -7;

std::span<const char> first(const std::string& bytes, std::size_t n) {
  return {bytes.data(), n};
}

TEST(Decoding, GridsKeepEveryWholeValueBeforeACutAndNothingAfter) {
  const std::string body = grid_message(1000).substr(size::HEADER);
  const int a_values = shape::GRID_A_VALUES;
  // The cuts fall before the first value, inside it and right after it, then two bytes past 17
  // values, at the seam between the grids, one value and one byte into grid_b, and at the end.
  for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(4), std::size_t(4 * 17 + 2),
                          std::size_t(4 * a_values), std::size_t(4 * a_values + 5), body.size()}) {
    SCOPED_TRACE(cut);
    grid_a_data grid_a;
    grid_b_data grid_b;
    for (auto& row : grid_a) row.fill(UNTOUCHED);
    for (auto& row : grid_b) row.fill(UNTOUCHED);
    decoding::grids(first(body, cut), grid_a, grid_b);
    int whole = int(cut / size::VALUE);
    for (int i = 0; i < shape::GRID_VALUES; ++i) {
      auto b = i - a_values;
      const int a_columns = shape::GRID_A_COLUMNS, b_columns = shape::GRID_B_COLUMNS;
      std::int32_t got =
          i < a_values ? grid_a[std::size_t(i / a_columns)][std::size_t(i % a_columns)]
                       : grid_b[std::size_t(b / b_columns)][std::size_t(b % b_columns)];
      ASSERT_EQ(got, i < whole ? 1000 + i : UNTOUCHED) << "value " << i;
    }
  }
}

TEST(Decoding, StateFixedPartEndsWithTheCount) {
  const std::string body = state_message(3, 9, 42, 11, 12).substr(size::HEADER);
  const std::size_t up_to_count = size::STATE_FIXED - size::HEADER;
  record_data record;
  record.fill(UNTOUCHED);
  secondary_data secondary{};
  pairs_data pairs{};
  std::int32_t count = UNTOUCHED;
  // Five bytes short loses the 4-byte count and the last byte of pairs[3][1], so pairs[3][0] is
  // the last value decoded.
  decoding::state_fixed(first(body, up_to_count - 5), record, secondary, pairs, count);
  EXPECT_EQ(record, (record_data{11, 12, 3, 0, 0}));
  EXPECT_EQ(pairs[3][0], 121);
  EXPECT_EQ(pairs[3][1], 0) << "a value cut short is not decoded";
  EXPECT_EQ(count, UNTOUCHED);
  decoding::state_fixed(first(body, up_to_count), record, secondary, pairs, count);
  EXPECT_EQ(pairs[3][1], 122);
  EXPECT_EQ(count, 9);
}

TEST(Decoding, TriplesGrowByTheEntriesBegunInTheBytes) {
  const std::string bytes = values({1, 2, 3, 4, 5, 6, 7});
  struct row {
    std::size_t length;
    triples_data want;
  };
  // An entry is added once its first value is whole, and its missing values read 0: 15 bytes end
  // inside a fourth value and add nothing to the first triple, while 20 bytes hold five values and
  // give {4, 5, 0}.
  for (const row& r : {row{0, {}}, row{3, {}}, row{4, {{1, 0, 0}}}, row{12, {{1, 2, 3}}},
                       row{15, {{1, 2, 3}}}, row{20, {{1, 2, 3}, {4, 5, 0}}},
                       row{28, {{1, 2, 3}, {4, 5, 6}, {7, 0, 0}}}}) {
    SCOPED_TRACE(r.length);
    // The entry already there must survive, as decoding appends and doesn't start the vector
    // afresh.
    triples_data triples{{9, 9, 9}};
    decoding::append_triples(first(bytes, r.length), triples);
    triples_data want{{9, 9, 9}};
    want.insert(want.end(), r.want.begin(), r.want.end());
    EXPECT_EQ(triples, want);
  }
}

}  // namespace
