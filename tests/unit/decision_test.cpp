// The stock player and its generator.
#include <gtest/gtest.h>

#include "agent/decision.h"
#include "agent/generator.h"
#include "agent/stock_player.h"
#include "tests/support/expected_steps.h"

namespace {

// Checks the generator against its recurrence written out, then the stock step against expected
// steps. Seed 0 makes the state 2531011, and 2531011 >> 16 is the 38 of the first draw. The step's
// seed isn't passed in, so the last test accepts a set of steps.
TEST(Generator, FollowsTheWrittenOutRecurrence) {
  decision_generator zero(0);
  EXPECT_EQ(zero.draw(), 38);
  EXPECT_EQ(zero.draw(), 7719);
  decision_generator top(0xffffffffu);  // wraps modulo 2^32
  EXPECT_EQ(top.draw(), int(((0xffffffffu * 214013u + 2531011u) >> 16) & 0x7fff));
}

TEST(Generator, SeedZeroGivesStepThreeThenOne) {
  EXPECT_EQ(expected::stock_step(0, 1), (step_pair{3, 1}));
  EXPECT_EQ(expected::stock_step(0, 0), (step_pair{3, 0}));
}

TEST(Decision, DrawsTheSecondValueOnlyForAPositiveThirdValue) {
  for (std::int32_t third : {-5, 0, 1, 9}) {
    SCOPED_TRACE(third);
    grids_message grids;
    record_data record{0, 0, third, 0, 0};
    secondary_data secondary{};
    pairs_data pairs{};
    triples_data triples;
    step_view view{grids.grid_a, grids.grid_b, 0, record, secondary, pairs,
                   triples, 0, std::chrono::steady_clock::now()};
    // Seconds read on both sides of the call bound the clock during it, so a second that ticks
    // over in between still finds its step in the set.
    std::int64_t before = expected::now_seconds();
    step_pair step = stock_step(view);
    std::int64_t after = expected::now_seconds();
    EXPECT_TRUE(expected::stock_steps(before, after, third).count(step));
    EXPECT_GE(step[0], 0);
    EXPECT_LT(step[0], 5);
    if (third <= 0) {
      EXPECT_EQ(step[1], 0);
    }
  }
}

}  // namespace
