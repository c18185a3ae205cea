// match-compare's bootstrap pinned to its figures: the same resamples of
// the same states give the same intervals, to the last bit, whichever way
// the resamples' medians and p99s are found. A series over every state,
// one over a third of them and one over a handful, from the same draws.
#include <gtest/gtest.h>

#include "lib/match_compare/statistics.h"

namespace {

struct expected_difference {
  double median, median_low, median_high, p99, p99_low, p99_high;
};

void expect_figures(const compare::difference& d, const expected_difference& e) {
  EXPECT_EQ(d.median.estimate, e.median);
  EXPECT_EQ(d.median.low, e.median_low);
  EXPECT_EQ(d.median.high, e.median_high);
  EXPECT_EQ(d.p99.estimate, e.p99);
  EXPECT_EQ(d.p99.low, e.p99_low);
  EXPECT_EQ(d.p99.high, e.p99_high);
}

// Times with many ties, as recordings' thousandths of a millisecond have.
std::vector<compare::paired_times> three_series(std::uint32_t n) {
  compare::paired_times every, third, few;
  for (std::uint32_t i = 0; i < n; ++i) {
    double a = double((i * 7919u) % 1000u) / 100.0;
    every.states.push_back(i);
    every.a.push_back(a);
    every.b.push_back(a + double((i * 31u) % 17u) / 10.0 - 0.5);
    if (i % 3 == 1) {
      third.states.push_back(i);
      third.a.push_back(double(i % 50));
      third.b.push_back(double((i * 13u) % 60u));
    }
    if (i % 401 == 7) {
      few.states.push_back(i);
      few.a.push_back(double(i % 7) / 4.0);
      few.b.push_back(double(i % 11) / 4.0);
    }
  }
  return {every, third, few};
}

TEST(Bootstrap, GivesTheSameIntervalsFromTheSameResamples) {
  struct row {
    std::uint32_t states;
    std::vector<expected_difference> series;
  };
  const row rows[] = {
      {20000,
       {{0.29999999999999982, 0.27000000000000046, 0.32999999999999918, 0.66999999999999993,
         0.62999999999999901, 0.70000000000000107},
        {3, 3, 7, 9, 9, 9},
        {0.5, 0, 1, 1, 1, 1}}},
      {999,
       {{0.29000000000000004, 0.16999999999999993, 0.4300000000000006, 0.69999999999999929,
         0.54000000000000092, 0.83999999999999986},
        {3, 0, 9, 9, 9, 10},
        {1, -0.25, 1.75, 0.75, -0.25, 1.75}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.states);
    std::vector<compare::difference> d =
        compare::bootstrap_differences(three_series(r.states), r.states);
    ASSERT_EQ(d.size(), r.series.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      SCOPED_TRACE(i);
      expect_figures(d[i], r.series[i]);
    }
  }
}

TEST(Bootstrap, PairsTheStatesBothRunsHave) {
  expect_figures(compare::bootstrap_difference({1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 5, 4, 9, 6, 7, 30, 99}),
                 {1, 0, 2, 22, 0, 22});
}

TEST(Bootstrap, PercentilesAreByNearestRank) {
  compare::percentiles p = compare::percentiles_of({5, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9});
  EXPECT_EQ(p.p50, 5);
  EXPECT_EQ(p.p90, 9);
  EXPECT_EQ(p.p99, 9);
  EXPECT_EQ(p.count, 15u);
}

}  // namespace
