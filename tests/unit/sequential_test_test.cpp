// The sequential test: its ratio on a stream worked out by hand, and its
// error rates over thousands of simulated streams with a known mean gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "lib/paired/sequential_test.h"

namespace {

TEST(SequentialTest, TheRatioOfAStreamWorkedOutByHand) {
  paired::sequential_settings s;
  s.margin = 1;
  s.alpha = 0.05;
  s.beta = 0.1;
  s.min_seeds = 3;
  paired::sequential_test t(s);
  EXPECT_NEAR(t.upper(), std::log(0.9 / 0.05), 1e-12);  // 2.890
  EXPECT_NEAR(t.lower(), std::log(0.1 / 0.95), 1e-12);  // -2.251
  // One gain of 1: no spread yet, so a quarter of the margin; ratio
  // 1 / 0.0625 * (1 - 0.5) = 8, but no decision before 3 seeds.
  t.add(1);
  EXPECT_NEAR(t.ratio(), 8, 1e-12);
  EXPECT_EQ(t.state(), paired::verdict::open);
  // Gains 1, 3, 2: squares around the mean 2, over n - 1, widened by
  // 1 + sqrt(2 / 2): a variance of 2; ratio 1 / 2 * (6 - 3 * 0.5) = 2.25.
  t.add(3);
  t.add(2);
  EXPECT_NEAR(t.spread(), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(t.ratio(), 2.25, 1e-12);
  EXPECT_EQ(t.state(), paired::verdict::open);
  EXPECT_GE(t.more_seeds(), 1u);
  // 2 more: squares 2 over 3, widened by 1 + sqrt(2 / 3); ratio (8 - 2) / that,
  // 4.955, over the upper bound.
  t.add(2);
  EXPECT_NEAR(t.ratio(), 6 / (2.0 / 3 * (1 + std::sqrt(2.0 / 3))), 1e-12);
  EXPECT_EQ(t.state(), paired::verdict::for_b);
  EXPECT_EQ(t.seeds(), 4u);
  EXPECT_NEAR(t.mean(), 2, 1e-12);
  EXPECT_EQ(t.more_seeds(), 0u);
  // Decided: more seeds change nothing.
  t.add(-100);
  EXPECT_EQ(t.seeds(), 4u);
  EXPECT_EQ(t.path().size(), 4u);
  EXPECT_STREQ(paired::verdict_words(t.state()), "decided for B");
}

TEST(SequentialTest, EqualGainsTakeTheSpreadOfAQuarterOfTheMargin) {
  paired::sequential_settings s;
  s.margin = 2;
  s.min_seeds = 3;
  paired::sequential_test t(s);
  for (int i = 0; i < 3; ++i) t.add(0);
  // spread 0.5, variance 0.25: ratio 2 / 0.25 * (0 - 3 * 1) = -24
  EXPECT_NEAR(t.spread(), 0.5, 1e-12);
  EXPECT_NEAR(t.ratio(), -24, 1e-12);
  EXPECT_EQ(t.state(), paired::verdict::against_b);
  EXPECT_STREQ(paired::verdict_words(t.state()), "decided against B");
}

// B far worse than the margin is small (a live pair's first ten seeds): its
// gains, thousands below 0 and a few hundred apart, decide against it at
// the least seeds, where Wald's line alone would take about thirty.
TEST(SequentialTest, AGainFarBelowNothingDecidesAtTheLeastSeeds) {
  paired::sequential_settings s;
  s.margin = 5;
  paired::sequential_test t(s);
  for (double g : {-2046.0, -2237.0, -1613.0, -2354.0, -2665.0, -2004.0, -1812.0, -2205.0,
                   -2520.0, -2305.0})
    t.add(g);
  EXPECT_EQ(t.state(), paired::verdict::against_b);
  EXPECT_EQ(t.seeds(), 10u);
  EXPECT_GT(t.ratio(), t.lower());  // the line itself is still between the bounds
}

TEST(SequentialTest, StopsUndecidedAtTheSeedsAllowed) {
  paired::sequential_settings s;
  s.margin = 1;
  s.min_seeds = 4;
  s.max_seeds = 4;
  paired::sequential_test t(s);
  // Gains around half the margin, spread wide: no bound reached in 4 seeds.
  for (double g : {5.0, -4.0, 4.5, -3.5}) t.add(g);
  EXPECT_EQ(t.state(), paired::verdict::out_of_seeds);
  EXPECT_STREQ(paired::verdict_words(t.state()), "not decided within the seeds allowed");
}

TEST(SequentialTest, SettingsThatMakeNoTestAreRefused) {
  struct row {
    double margin, alpha, beta;
    std::size_t max_seeds;
    const char* fault;
  };
  for (const row& r : {row{0, 0.05, 0.05, 0, "the margin must be a number above 0"},
                       row{NAN, 0.05, 0.05, 0, "the margin must be a number above 0"},
                       row{1, 0, 0.05, 0, "an error rate must be above 0 and below 0.5"},
                       row{1, 0.05, 0.5, 0, "an error rate must be above 0 and below 0.5"},
                       row{1, 0.05, 0.05, 3, "the seeds allowed are fewer than the test's least (10)"}}) {
    SCOPED_TRACE(r.fault);
    paired::sequential_settings s;
    s.margin = r.margin;
    s.alpha = r.alpha;
    s.beta = r.beta;
    s.max_seeds = r.max_seeds;
    ASSERT_TRUE(paired::settings_fault(s));
    EXPECT_EQ(*paired::settings_fault(s), r.fault);
  }
  EXPECT_FALSE(paired::settings_fault(paired::sequential_settings{1, 0.05, 0.1, 10, 100}));
}

TEST(SequentialTest, SettingsWithoutTheTestOrMakingNoneAreRefusedInOneWay) {
  struct row {
    bool testing;
    paired::sequential_settings s;
    const char* fault;  // "" for none
  };
  for (const row& r :
       {row{false, {0, 0.05, 0.05, 10, 0}, ""},
        row{false, {1, 0.05, 0.05, 10, 0}, "--margin, --alpha and --beta are the settings of --sequential WHAT"},
        row{false, {0, 0.05, 0.1, 10, 0}, "--margin, --alpha and --beta are the settings of --sequential WHAT"},
        row{true, {0, 0.05, 0.05, 10, 0}, "--sequential: the margin must be a number above 0"},
        row{true, {1, 0.05, 0.05, 10, 5}, "--sequential: the seeds allowed are fewer than the test's least (10)"},
        row{true, {1, 0.05, 0.1, 10, 100}, ""}}) {
    SCOPED_TRACE(r.fault);
    std::optional<std::string> fault = paired::sequential_options_fault(r.testing, r.s);
    EXPECT_EQ(fault.value_or(""), r.fault);
  }
}

// Streams of gains with a known mean, from a generator of fixed seed.
class gains {
 public:
  enum shape { normal, win_draw_loss };
  gains(shape s, double mean, std::uint32_t seed) : shape_(s), mean_(mean), generator_(seed) {}
  double next() {
    if (shape_ == normal) return mean_ + standard_normal();
    // +1, 0 or -1 (B won, drew or lost against A on the seed), a win or a
    // loss half the time: P(+1) - P(-1) = mean.
    double u = uniform();
    double win = (0.5 + mean_) / 2, loss = (0.5 - mean_) / 2;
    return u < win ? 1 : u < win + loss ? -1 : 0;
  }

 private:
  double uniform() { return (double(generator_()) + 0.5) / 4294967296.0; }
  double standard_normal() {  // Box and Muller's
    double r = std::sqrt(-2 * std::log(uniform())), angle = 2 * M_PI * uniform();
    return r * std::cos(angle);
  }
  shape shape_;
  double mean_;
  std::mt19937 generator_;
};

struct rates {
  double for_b = 0, against_b = 0, undecided = 0, mean_seeds = 0;
};

rates simulate(gains::shape shape, double mean, const paired::sequential_settings& s, int streams) {
  rates r;
  for (int k = 0; k < streams; ++k) {
    gains g(shape, mean, 1000u + std::uint32_t(k));
    paired::sequential_test t(s);
    while (t.state() == paired::verdict::open) t.add(g.next());
    r.for_b += t.state() == paired::verdict::for_b;
    r.against_b += t.state() == paired::verdict::against_b;
    r.undecided += t.state() == paired::verdict::out_of_seeds;
    r.mean_seeds += double(t.seeds());
  }
  for (double* x : {&r.for_b, &r.against_b, &r.undecided, &r.mean_seeds}) *x /= streams;
  return r;
}

TEST(SequentialTest, ErrorRatesHoldOverThousandsOfSimulatedStreams) {
  struct row {
    const char* name;
    gains::shape shape;
    double margin;  // the spread of a normal gain is 1; of a win, draw or loss about 0.7
  };
  const int streams = 4000;
  for (const row& r : {row{"normal gains, margin half their spread", gains::normal, 0.5},
                       row{"normal gains, margin their spread", gains::normal, 1.0},
                       row{"normal gains, margin a quarter of their spread", gains::normal, 0.25},
                       row{"normal gains, margin an eighth of their spread", gains::normal, 0.125},
                       row{"win, draw or loss, margin 0.2", gains::win_draw_loss, 0.2}}) {
    SCOPED_TRACE(r.name);
    paired::sequential_settings s;
    s.margin = r.margin;
    s.alpha = 0.05;
    s.beta = 0.1;
    s.max_seeds = 5000;
    rates none = simulate(r.shape, 0, s, streams);
    rates full = simulate(r.shape, r.margin, s, streams);
    rates half = simulate(r.shape, r.margin / 2, s, streams);
    std::printf("%s: no gain: for B %.4f (alpha %.2f), seeds %.1f; the margin: against B %.4f "
                "(beta %.2f), seeds %.1f; half the margin: for B %.4f, against %.4f, seeds %.1f\n",
                r.name, none.for_b, s.alpha, none.mean_seeds, full.against_b, s.beta,
                full.mean_seeds, half.for_b, half.against_b, half.mean_seeds);
    EXPECT_LE(none.for_b, s.alpha);
    EXPECT_LE(full.against_b, s.beta);
    // Between the hypotheses either decision is right; the test still
    // decides, each way a good part of the time.
    for (const rates* x : {&none, &full, &half}) EXPECT_EQ(x->undecided, 0);
    EXPECT_GT(half.for_b, 0.2);
    EXPECT_GT(half.against_b, 0.2);
  }
}

}  // namespace
