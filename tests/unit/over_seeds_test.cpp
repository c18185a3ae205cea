// Paired figures over seeds, on per-seed values worked out by hand.
#include <gtest/gtest.h>

#include <random>

#include "lib/paired/over_seeds.h"
#include "lib/paired/twister.h"

namespace {

// The resamples' generator gives std::mt19937's numbers: the standard's
// 10000th of the default seed, and a few million of a few seeds.
TEST(Twister, GivesTheNumbersOfStdMt19937) {
  paired::twister standard_seed(5489u);
  for (int i = 1; i < 10000; ++i) standard_seed();
  EXPECT_EQ(standard_seed(), 4123659995u);
  for (std::uint32_t seed : {0u, 1u, 20261219u, 4294967295u}) {
    SCOPED_TRACE(seed);
    std::mt19937 library(seed);
    paired::twister ours(seed);
    int differing = 0;
    for (int i = 0; i < 3000000; ++i) differing += std::uint32_t(library()) != ours();
    EXPECT_EQ(differing, 0);
  }
}

TEST(OverSeeds, CountsBetterSameWorseByTheDirectionOfGain) {
  // Decision time B - A on five seeds: less is better for B.
  std::vector<double> b_less_a = {-4.0, -3.5, 0.0, 1.0, -4.5};
  paired::over_seeds f = paired::figures_over_seeds(b_less_a, paired::better_when::lower);
  EXPECT_EQ(f.seeds, 5u);
  EXPECT_EQ(f.tally.better, 3u);
  EXPECT_EQ(f.tally.same, 1u);
  EXPECT_EQ(f.tally.worse, 1u);
  // mean (-4 - 3.5 + 0 + 1 - 4.5) / 5 = -2.2; sorted -4.5 -4 -3.5 0 1: median -3.5
  EXPECT_DOUBLE_EQ(f.mean.estimate, -2.2);
  EXPECT_DOUBLE_EQ(f.median.estimate, -3.5);
  // Every resample's mean lies between the least and the greatest value.
  EXPECT_GE(f.mean.low, -4.5);
  EXPECT_LE(f.mean.high, 1.0);
  EXPECT_LT(f.mean.low, f.mean.estimate);
  EXPECT_GT(f.mean.high, f.mean.estimate);

  // The same differences as outcomes, where more is better for B, and
  // anything within 0.5 of nothing the same.
  paired::over_seeds g = paired::figures_over_seeds(b_less_a, paired::better_when::higher, 0.5);
  EXPECT_EQ(g.tally.better, 1u);
  EXPECT_EQ(g.tally.same, 1u);
  EXPECT_EQ(g.tally.worse, 3u);
}

TEST(OverSeeds, OneSeedAndNoneGiveTheirOwnFigures) {
  paired::over_seeds one = paired::figures_over_seeds({2.5}, paired::better_when::higher);
  EXPECT_DOUBLE_EQ(one.mean.estimate, 2.5);
  EXPECT_DOUBLE_EQ(one.mean.low, 2.5);
  EXPECT_DOUBLE_EQ(one.median.high, 2.5);
  paired::over_seeds none = paired::figures_over_seeds({}, paired::better_when::higher);
  EXPECT_EQ(none.seeds, 0u);
  EXPECT_DOUBLE_EQ(none.mean.high, 0);
}

TEST(OverSeeds, TheSameValuesGiveTheSameIntervalsEveryTime) {
  std::vector<double> v = {0.3, -1.2, 2.4, 0.9, 0.1, -0.4, 1.7, 0.6};
  paired::over_seeds x = paired::figures_over_seeds(v, paired::better_when::higher);
  paired::over_seeds y = paired::figures_over_seeds(v, paired::better_when::higher);
  EXPECT_EQ(x.mean.low, y.mean.low);
  EXPECT_EQ(x.median.high, y.median.high);
}

}  // namespace
