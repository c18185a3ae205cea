// What a seed gives the sparring server, pinned byte for byte: the same on
// every platform and with every standard library, so that a "play it
// again" line replays the same match anywhere. The cross-built stages
// (big-endian s390x, aarch64) run these too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lib/transcript/lines.h"
#include "programs/sparring/content.h"

namespace {

TEST(SparringContent, TheGeneratorsFirstDrawsForSeedSevenAreFixed) {
  sparring::content_generator g(7);
  EXPECT_EQ(g.next(), 0x63cbe1e459320dd7u);
  EXPECT_EQ(g.next(), 0x044c3cd7f43c661cu);
  EXPECT_EQ(g.next(), 0xe6984080bab12a02u);
}

// A range takes every value in it and no other, the widest one included.
TEST(SparringContent, ARangeGivesOnlyItsOwnValues) {
  const struct {
    std::int32_t low, high;
  } ranges[] = {{5, 5}, {-3, 12}, {0, 1}, {-2147483647 - 1, 2147483647}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::to_string(r.low) + ".." + std::to_string(r.high));
    sparring::content_generator g(7);
    for (int i = 0; i < 1000; ++i) {
      std::int32_t v = g.between(r.low, r.high);
      ASSERT_GE(v, r.low);
      ASSERT_LE(v, r.high);
    }
  }
  sparring::content_generator g(7);
  bool seen[16] = {};
  for (int i = 0; i < 1000; ++i) seen[g.between(-3, 12) + 3] = true;
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST(SparringContent, SeedSevensGridsAndFirstStateAreTheseBytes) {
  sparring::content_maker make(7);
  std::string grids = sparring::encode(make.grids());
  ASSERT_EQ(grids.size(), 2184u);
  // status 1, extra 0, then grid_a's first row: 0 5 4 4 2 0 9 5 2 0 ...
  EXPECT_EQ(transcript::hex(grids.substr(0, 48)),
            "0100000000000000000000000500000004000000040000000200000000000000"
            "09000000050000000200000000000000");
  std::string state = sparring::encode(make.state(0, 20));
  ASSERT_EQ(state.size(), 124u + 12 * 3) << "3 triples";
  // status 1, extra 516, primary_record 12 3 -1 12 5, secondary_records ...
  EXPECT_EQ(transcript::hex(state.substr(0, 64)),
            "01000000040200000c00000003000000ffffffff0c000000050000005e000000"
            "b7ffffffa5ffffffecffffffdcffffff00000000170000004c000000adffffff");
  // ... and its last triple, (440, 679, 435)
  EXPECT_EQ(transcript::hex(state.substr(state.size() - 12)), "b8010000a7020000b3010000");
}

}  // namespace
