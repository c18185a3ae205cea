// The server's stream through the reader, from a table of byte inputs: each
// is fed part by part, as the agent receives it, and in pieces of several
// sizes, and every way places the same values and ends the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/stream_reader.h"
#include "tests/support/protocol_bytes.h"

namespace {

using namespace test_bytes;
using outcome = stream_reader::outcome;
using part = stream_reader::part;

// What feeding a message left behind.
struct fed {
  outcome result;
  part at;
  std::vector<std::int32_t> asked;  // wanted() before each feed
};

// Feeds `bytes` in pieces of at most `piece` bytes (0: as much as wanted),
// until the reader wants no more or the bytes run out.
template <typename Message>
fed feed(Message& message, const std::string& bytes, std::size_t piece) {
  // The message is handed over once, in begin(), and feed() then writes into it as bytes arrive,
  // so what stands in it after a cut input is what was placed before the cut.
  stream_reader reader;
  reader.begin(message);
  fed out{};
  std::size_t at = 0;
  // Both conditions are needed: a finished reader wants 0 bytes, while a cut input runs out with
  // the reader still wanting more.
  while (reader.wanted() > 0 && at < bytes.size()) {
    // Never offering more than wanted() means the reader can take the whole piece, so `at` may
    // advance by n. It also keeps a piece from reaching across two parts.
    std::size_t n = std::min({std::size_t(reader.wanted()), bytes.size() - at,
                              piece == 0 ? bytes.size() : piece});
    out.asked.push_back(reader.wanted());
    reader.feed({bytes.data() + at, n});
    at += n;
  }
  out.result = reader.result();
  out.at = reader.at();
  return out;
}

// The odd sizes split four-byte values between feeds. 4096 exceeds the largest part in both tables
// (2176 bytes), so there wanted() sets the size instead.
constexpr std::size_t PIECES[] = {1, 3, 5, 7, 4096};

// `asked` is checked on the part-by-part pass alone, since smaller pieces mean more feeds and a
// longer list.
struct state_case {
  const char* name;
  std::string bytes;
  outcome result;
  part at;
  std::vector<std::int32_t> asked;  // part by part
  std::int32_t extra;
  record_data primary_record;
  triples_data triples;  // the last state's were {{9, 9, 9}}
};

TEST(StreamReader, StatesFromATableOfInputsPartByPartAndInPieces) {
  const std::string two = state_bytes(3, 2, 42, 11, 12);
  // A state is 8 header bytes, 116 for 29 more values (5 + 15 + 8 and the count), then 12 a
  // triple. The cuts fall inside a value, which must then stay unplaced. Cut in the record: 9
  // bytes are two values and one byte over, so 11 and 12 are placed. Cut in a triple: 148 - 6
  // leaves 18 bytes of triples, so four values are placed, and the rest of the second triple is
  // zero because the list already has its full size.
  const state_case cases[] = {
      {"two triples", two, outcome::whole, part::over, {8, 116, 24}, 42, {11, 12, 3, 0, 0},
       {{500, 501, 502}, {503, 504, 505}}},
      {"no triples", state_bytes(1, 0), outcome::whole, part::over, {8, 116}, 7, {0, 0, 1, 0, 0},
       {}},
      {"ended", values({0, 5}), outcome::ended, part::over, {8}, 5, {}, {{9, 9, 9}}},
      {"negative count", state_bytes(1, -1), outcome::bad_count, part::over, {8, 116}, 7,
       {0, 0, 1, 0, 0}, {{9, 9, 9}}},
      {"cut in the header", values({1}) + std::string("\x2a\x00", 2), outcome::wanting,
       part::header, {8}, -1, {}, {{9, 9, 9}}},
      {"cut in the record", two.substr(0, 8 + 9), outcome::wanting, part::body, {8, 116}, 42,
       {11, 12, 0, 0, 0}, {{9, 9, 9}}},
      {"cut in a triple", two.substr(0, two.size() - 6), outcome::wanting, part::triples,
       {8, 116, 24}, 42, {11, 12, 3, 0, 0}, {{500, 501, 502}, {503, 0, 0}}},
  };
  for (const state_case& c : cases) {
    SCOPED_TRACE(c.name);
    state_message by_part;
    by_part.extra = -1;
    // Stale values, so that a field the input never reached can be told from one that was written:
    // extra stays -1 in the cut header, and the old triple survives until a valid count is read.
    by_part.triples = {{9, 9, 9}};
    // Copied before feeding, so that each piece size below starts from the same stale message.
    const state_message before = by_part;
    fed whole = feed(by_part, c.bytes, 0);
    EXPECT_EQ(whole.result, c.result);
    EXPECT_EQ(whole.at, c.at);
    EXPECT_EQ(whole.asked, c.asked);
    EXPECT_EQ(by_part.extra, c.extra);
    EXPECT_EQ(by_part.primary_record, c.primary_record);
    EXPECT_EQ(by_part.triples, c.triples);
    for (std::size_t piece : PIECES) {
      SCOPED_TRACE(piece);
      state_message in_pieces = before;
      fed pieces = feed(in_pieces, c.bytes, piece);
      EXPECT_EQ(pieces.result, whole.result);
      EXPECT_EQ(pieces.at, whole.at);
      EXPECT_TRUE(in_pieces == by_part);
    }
  }
}

// Values that use all four bytes, of both signs, so that a byte placed in
// the wrong order or the wrong value shows.
TEST(StreamReader, OneStateInEveryChunkingFromOneByteToTheWholeIsOneMessage) {
  // 16909060 is 0x01020304, four different bytes, so any swap within it changes the value. The
  // lone 3 is the count, matching the nine values after it.
  const std::string bytes =
      values({1, -5, 16909060, -1, 70000, -2147483647 - 1, 2147483647}) +
      values({-2, 256, 65536, 16777216, -16777216, 11, 12, 13, 14, 15, -300, 301, 302, 303, 304}) +
      values({40000, -40000, 2, 3, 4, 5, -6, 7}) + values({3}) +
      values({-1000000, 1000000, 123456789, -987654321, 0, 1, 2147483646, -2147483646, 8});
  state_message expected;
  expected.extra = -5;
  expected.primary_record = {16909060, -1, 70000, -2147483647 - 1, 2147483647};
  expected.secondary_records = {{{-2, 256, 65536, 16777216, -16777216},
                                 {11, 12, 13, 14, 15},
                                 {-300, 301, 302, 303, 304}}};
  expected.pairs = {{{40000, -40000}, {2, 3}, {4, 5}, {-6, 7}}};
  expected.triples = {
      {-1000000, 1000000, 123456789}, {-987654321, 0, 1}, {2147483646, -2147483646, 8}};
  // 7 + 15 + 8 + 1 + 9 = 40 values of four bytes.
  ASSERT_EQ(bytes.size(), 160u);
  // The parts are 8, 116 and 36 bytes, so from 116 upwards every piece size gives the same three
  // feeds.
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    SCOPED_TRACE(piece);
    state_message got;
    // The old triple has to be replaced, not added to.
    got.triples = {{9, 9, 9}};
    fed f = feed(got, bytes, piece);
    EXPECT_EQ(f.result, outcome::whole);
    EXPECT_EQ(f.at, part::over);
    EXPECT_TRUE(got == expected);
  }
}

TEST(StreamReader, ManyTriplesComeInPartsOf4096AndAllArePlaced) {
  state_message s;
  fed got = feed(s, state_bytes(1, 9000), 0);
  EXPECT_EQ(got.result, outcome::whole);
  // A full part is 4096 * 12 = 49152 bytes; after two of them 9000 - 8192 = 808 triples remain, or
  // 9696 bytes.
  EXPECT_EQ(got.asked, (std::vector<std::int32_t>{8, 116, 49152, 49152, 9696}));
  ASSERT_EQ(s.triples.size(), 9000u);
  // Triple values count up from 500, so the last triple starts at 500 + 3 * 8999 = 27497.
  EXPECT_EQ(s.triples[8999], (triple_entry{27497, 27498, 27499}));
}

TEST(StreamReader, AStateLeavesTheValuesPlacedAndTheCountAsSent) {
  state_message s;
  stream_reader reader;
  reader.begin(s);
  // At 12 bytes each, this many triples would overflow a 32-bit byte total, so the amount wanted
  // has to be bounded before it is reported.
  const std::string bytes = with_count(state_bytes(1, 1), 2147483647);
  reader.feed({bytes.data(), 8});
  reader.feed({bytes.data() + 8, 116});
  EXPECT_EQ(reader.count(), 2147483647);
  EXPECT_EQ(reader.wanted(), 49152) << "a huge count asks for no more than a part";
  // The values run from 100 through the 15 of the secondary records and on into the 8 of the
  // pairs; the first and last of each show that no block is shifted.
  EXPECT_EQ(s.secondary_records[0][0], 100);
  EXPECT_EQ(s.secondary_records[2][4], 114);
  EXPECT_EQ(s.pairs[0][0], 115);
  EXPECT_EQ(s.pairs[3][1], 122);
}

struct grids_case {
  const char* name;
  std::string bytes;
  outcome result;
  std::vector<std::int32_t> asked;
  std::int32_t extra;
  int placed;  // values of the grids, counting up from 1000; the rest untouched
};

// Outside the 1000 to 1543 that the grids carry, so it cannot pass for a placed value.
constexpr std::int32_t UNTOUCHED = -7;

// Every value of both grids, grid_a then grid_b, row by row.
std::vector<std::int32_t> grid_values(const grids_message& g) {
  std::vector<std::int32_t> out;
  for (const auto& row : g.grid_a) out.insert(out.end(), row.begin(), row.end());
  for (const auto& row : g.grid_b) out.insert(out.end(), row.begin(), row.end());
  return out;
}

grids_message untouched_grids() {
  grids_message g;
  for (auto& row : g.grid_a) row.fill(UNTOUCHED);
  for (auto& row : g.grid_b) row.fill(UNTOUCHED);
  return g;
}

TEST(StreamReader, GridsFromATableOfInputsPartByPartAndInPieces) {
  const std::string grids = grid_message(1000);
  // Each grid has 272 values, 1088 bytes, so grid_b starts at byte 1096. The first cut leaves 17
  // values and two bytes, the second 272 + 1 values and two bytes; the half value is not placed.
  const grids_case cases[] = {
      {"whole", grids, outcome::whole, {8, 2176}, 0, 544},
      {"ended", values({0, 3}), outcome::ended, {8}, 3, 0},
      {"cut in grid_a", grids.substr(0, 8 + 4 * 17 + 2), outcome::wanting, {8, 2176}, 0, 17},
      {"cut in grid_b", grids.substr(0, 1096 + 6), outcome::wanting, {8, 2176}, 0, 273},
  };
  for (const grids_case& c : cases) {
    SCOPED_TRACE(c.name);
    grids_message by_part = untouched_grids();
    fed whole = feed(by_part, c.bytes, 0);
    EXPECT_EQ(whole.result, c.result);
    EXPECT_EQ(whole.asked, c.asked);
    EXPECT_EQ(by_part.extra, c.extra);
    std::vector<std::int32_t> got = grid_values(by_part);
    // Stops the test before the loop below could index past the end.
    ASSERT_EQ(got.size(), 544u);
    for (int i = 0; i < 544; ++i)
      ASSERT_EQ(got[std::size_t(i)], i < c.placed ? 1000 + i : UNTOUCHED) << "value " << i;
    for (std::size_t piece : PIECES) {
      SCOPED_TRACE(piece);
      grids_message in_pieces = untouched_grids();
      EXPECT_EQ(feed(in_pieces, c.bytes, piece).result, whole.result);
      EXPECT_TRUE(in_pieces == by_part);
    }
  }
}

TEST(StreamReader, BytesBeyondWhatIsWantedAreLeft) {
  state_message s;
  stream_reader reader;
  reader.begin(s);
  // The two zeros after the 124 bytes of the state would read as an end header if the reader ran
  // on into them.
  const std::string bytes = state_bytes(1, 0) + values({0, 0});
  // Feeding does not carry over into the next part even when its bytes are at hand, so the caller
  // must offer the rest again, from byte 8.
  EXPECT_EQ(reader.feed({bytes.data(), bytes.size()}), outcome::wanting);
  EXPECT_EQ(reader.at(), part::body) << "the header alone was taken";
  // With a count of 0 the message is whole as soon as the body is in; the last 8 of these 124
  // bytes stay unread.
  EXPECT_EQ(reader.feed({bytes.data() + 8, bytes.size() - 8}), outcome::whole);
  EXPECT_EQ(reader.wanted(), 0);
}

}  // namespace
