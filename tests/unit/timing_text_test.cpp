// A replayed state's timing put aside as one line of text and read back
// whole, field by field of the table that writes it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/transcript/lines.h"
#include "player_programs/replay/replay.h"

namespace {

// The fixture shared by the exact-text test and the round trip. Its fractions are exact in binary,
// so their printed digits are short and fixed.
replay::state_timing every_field_held() {
  replay::state_timing t{};
  t.index = 3;
  t.ms = 1.5;
  t.headroom_ms = -0.25;
  t.runs = {1.5, 2.0, 0.75};
  t.step = {2, 1};
  t.run_steps = {{2, 1}, {4, 0}, {2, 1}};
  // The largest 64-bit value: a reader or writer that went through a double or a signed integer
  // would not give these digits back.
  t.digest = 18446744073709551615ULL;
  t.account.sent = "offer";
  t.account.offers = 2;
  // The byte 0xff is not UTF-8, so the line carries U+FFFD (EF BF BD) in its place.
  t.account.threw = "bad \xff";
  return t;
}

TEST(TimingText, IsEveryFieldAndTheAccountInOneLine) {
  EXPECT_EQ(replay::timing_text(every_field_held()),
            "{\"index\":3,\"ms\":1.5,\"headroom_ms\":-0.25,\"runs\":[1.5,2.0,0.75],"
            "\"step\":[2,1],\"run_steps\":[[2,1],[4,0],[2,1]],"
            "\"digest\":18446744073709551615,\"sent\":\"offer\",\"offers\":2,"
            "\"threw\":\"bad \xEF\xBF\xBD\"}");
}

TEST(TimingText, ReadsBackEveryFieldOfTheTable) {
  struct row {
    const char* name;
    replay::state_timing timing;
  } rows[] = {
      {"every field held", every_field_held()},
      {"none of the optional ones", [] {
         replay::state_timing t = every_field_held();
         t.digest.reset();
         t.runs.clear();
         t.run_steps.clear();
         t.account = {};
         return t;
       }()},
  };
  // A field that writes nothing on either side compares equal as two empty lines, so the check
  // after the loop demands that each was written at least once.
  std::set<std::string> held;  // the fields some row holds: each is put to the test
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::optional<replay::state_timing> back = replay::timing_of_text(replay::timing_text(r.timing));
    ASSERT_TRUE(back.has_value());
    for (const auto& field : replay::TIMING_FIELDS) {
      SCOPED_TRACE(field.key);
      transcript::line got, expected;
      field.put(field.key, *back, got);
      field.put(field.key, r.timing, expected);
      EXPECT_EQ(transcript::line_text(got), transcript::line_text(expected));
      if (expected.contains(field.key)) held.insert(field.key);
    }
    // Compared as written text, not as raw strings: "bad \xff" comes back with U+FFFD in it, and
    // writing the original makes the same replacement.
    EXPECT_EQ(transcript::line_text(transcript::account_json(back->account)),
              transcript::line_text(transcript::account_json(r.timing.account)));
  }
  for (const auto& field : replay::TIMING_FIELDS) EXPECT_TRUE(held.count(field.key)) << field.key;
}

// In turn: no text, no JSON, JSON that is no object, an object lacking fields, and an index that
// is a string.
TEST(TimingText, OtherTextReadsAsNone) {
  const char* texts[] = {"", "not json", "[]", "{\"index\":3}",
                         ("{\"index\":\"3\",\"ms\":1,\"headroom_ms\":1,\"runs\":[],"
                          "\"step\":[0,0],\"run_steps\":[]}")};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(replay::timing_of_text(text).has_value());
  }
}

}  // namespace
