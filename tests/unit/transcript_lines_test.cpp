// The state line as the recorder writes it, its triples straight into the
// text, against the same line written through the JSON tree: byte for byte.
#include <gtest/gtest.h>

#include <climits>

#include "lib/transcript/lines.h"

namespace {

state_message with_triples(triples_data triples) {
  state_message s;
  s.triples = std::move(triples);
  return s;
}

// The tree's output is the reference here, so a change to the line's format has to be made in both
// writers.
TEST(TranscriptLines, AStateWrittenDirectlyIsTheLineTheTreeWrites) {
  state_message extreme = with_triples({{INT32_MIN, INT32_MAX, 0}, {-1, 1, -10}, {7, -7, 7}});
  extreme.status = INT32_MIN;
  extreme.extra = INT32_MAX;
  extreme.primary_record = {-2, 7, 0, 12, -2};
  extreme.pairs = {{{INT32_MIN, 0}, {14, 19}, {15, INT32_MAX}, {-14, 15}}};
  triples_data many;
  // The factor nearly fills the range without overflowing: 4999 * 429497 = 2147055503, while 5000
  // times it would pass INT32_MAX. The columns thus mix long, negative and one-digit numbers.
  for (std::int32_t i = 0; i < 5000; ++i) many.push_back({i * 429497, -i, i % 3 - 1});
  const struct {
    const char* name;
    state_message state;
    std::int32_t count;
  } rows[] = {
      {"no triples", with_triples({}), 0},
      {"one triple", with_triples({{47, 764, -815}}), 1},
      {"negative and extreme values", extreme, 3},
      {"a count that lies", with_triples({{1, 2, 3}}), -5},
      {"many triples", with_triples(many), 5000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // 8 header bytes and 116 of body, then 12 a triple. It follows the triples really held, not
    // `count`, so the lying row has 136 bytes beside a count of -5.
    std::size_t bytes = 124 + 12 * r.state.triples.size();
    EXPECT_EQ(transcript::line_text(transcript::state_line_to_write(20.864, 3, r.state, r.count, bytes)),
              transcript::line_text(transcript::state_line(20.864, 3, r.state, r.count, bytes)));
  }
}

// Compared with literal text, so a mistake shared by both writers would still show.
TEST(TranscriptLines, RowsWrittenDirectlyAreJsonRows) {
  const struct {
    const char* name;
    triples_data rows;
    std::string text;
  } cases[] = {
      {"none", {}, "{\"ms\":1.5,\"triples\":[],\"bytes\":0}"},
      {"the widest values", {{INT32_MIN, INT32_MAX, 0}, {-1, 10, 7}},
       "{\"ms\":1.5,\"triples\":[[-2147483648,2147483647,0],[-1,10,7]],\"bytes\":0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transcript::line l = {{"ms", 1.5}};
    l["triples"] = transcript::integer_rows(c.rows);
    // Added after the rows, to show that the text goes on correctly behind them and that keys keep
    // the order they were added in, not the alphabet's.
    l["bytes"] = 0;
    EXPECT_EQ(transcript::line_text(l), c.text);
  }
}

}  // namespace
