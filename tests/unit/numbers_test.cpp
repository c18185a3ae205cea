// Numbers read from a command line or a transcript's options: whole ones
// and decimal ones, alike with every standard library and whatever the
// locale; and numbers written for people as their shortest text.
#include <gtest/gtest.h>

#include <cstdint>
#include <locale>

#include "lib/options/numbers.h"

namespace {

TEST(Numbers, AWholeNumberIsTheWholeWordAndFitsItsType) {
  const struct {
    const char* text;
    bool read;
    long long value;
  } rows[] = {
      {"0", true, 0},          {"7", true, 7},     {"-12", true, -12},
      {"4294967295", true, 4294967295}, {"", false, 0},   {"+3", false, 0},
      {" 3", false, 0},        {"3 ", false, 0},   {"3x", false, 0},
      {"1.5", false, 0},       {"0x10", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    long long value = -1;
    EXPECT_EQ(command_line::whole_number(r.text, value), r.read);
    if (r.read) {
      EXPECT_EQ(value, r.value);
    }
  }
  std::uint32_t seed = 0;
  EXPECT_FALSE(command_line::whole_number("-1", seed)) << "no sign for an unsigned count";
  EXPECT_FALSE(command_line::whole_number("4294967296", seed)) << "one past 32 bits";
}

TEST(Numbers, ADecimalNumberHasTheShapeFromCharsReads) {
  const struct {
    const char* text;
    bool read;
    double value;
  } rows[] = {
      {"2", true, 2},          {"0.5", true, 0.5},     {".5", true, 0.5},
      {"2.", true, 2},         {"-30.25", true, -30.25}, {"1e-3", true, 0.001},
      {"1E+06", true, 1e6},    {"0.1", true, 0.1},     {"", false, 0},
      {".", false, 0},         {"-", false, 0},        {"+2", false, 0},
      {" 2", false, 0},        {"2 ", false, 0},       {"2,5", false, 0},
      {"1e", false, 0},        {"1e+", false, 0},      {"0x10", false, 0},
      {"inf", false, 0},       {"nan", false, 0},      {"1e999", false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    double value = -1;
    EXPECT_EQ(command_line::decimal_number(r.text, value), r.read);
    EXPECT_EQ(value, r.read ? r.value : -1) << "left as it was when not read";
  }
}

// A decimal comma, as a player's program might set for its own output.
struct comma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Numbers, ADecimalNumberReadsAlikeWhateverTheGlobalLocale) {
  std::locale before = std::locale::global(std::locale(std::locale::classic(), new comma));
  double point = 0, with_comma = 0;
  bool read_point = command_line::decimal_number("2.5", point);
  bool read_comma = command_line::decimal_number("2,5", with_comma);
  std::locale::global(before);
  EXPECT_TRUE(read_point);
  EXPECT_EQ(point, 2.5);
  EXPECT_FALSE(read_comma);
}

// The shortest text that reads back as the same double: a note computed
// as 725.207573 shows as that, not as 725.2075730000004, which is the text
// of the double next to it; each text read back is the number written.
TEST(Numbers, ANumberIsWrittenAsTheShortestTextThatReadsBackAsIt) {
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {725.207573, "725.207573"},
      {725.2075730000004, "725.2075730000004"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.3, "0.3"},
      {7.0, "7"},
      {-12.5, "-12.5"},
      {0.0, "0"},
      {1e100, "1e+100"},
      {1e-7, "1e-07"},
      {123456789012.0, "123456789012"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(command_line::shortest_text(r.value), r.text);
    double back = 0;
    ASSERT_TRUE(command_line::decimal_number(command_line::shortest_text(r.value), back));
    EXPECT_EQ(back, r.value);
  }
}

}  // namespace
