// The transcript reader against transcripts the writer's helpers made:
// everything read back, a fault's broken state kept out of the states, and
// every kind of damage named with its line.
#include <gtest/gtest.h>

#include "tests/support/transcripts.h"
#include "tools/transcript/transcript.h"

namespace {

using namespace test_transcripts;

transcript::match read_good(const std::string& text) {
  auto read = transcript::read_text(text, "t.jsonl");
  if (auto* e = std::get_if<transcript::read_error>(&read))
    ADD_FAILURE() << transcript::describe(*e);
  return std::holds_alternative<transcript::match>(read) ? std::get<transcript::match>(read)
                                                         : transcript::match{};
}

TEST(Transcript, ReadsBackEveryFieldTheWriterWrote) {
  transcript::match m = read_good(text_of(good_lines()));
  EXPECT_EQ(m.source, "sparring-server");
  EXPECT_EQ(m.header["seed"], 7);
  EXPECT_EQ(m.lines.size(), 10u);
  EXPECT_EQ(m.grids_extra, 9);
  EXPECT_EQ(m.grid_a[15][16], 1516);
  EXPECT_EQ(m.grid_b[16][15], -1615);

  ASSERT_EQ(m.states.size(), 2u);
  const transcript::state_record& first = m.states[0];
  EXPECT_EQ(first.index, 0);
  EXPECT_DOUBLE_EQ(first.ms, 20.864);
  EXPECT_EQ(first.extra, 245);
  EXPECT_EQ(first.primary_record, (record_data{3, 12, 7, 3, 11}));
  EXPECT_EQ(first.secondary_records[2], (record_data{11, 12, 13, 14, 15}));
  EXPECT_EQ(first.pairs[3], (std::array<std::int32_t, 2>{14, 15}));
  EXPECT_EQ(first.triples, (triples_data{{47, 764, -815}, {1, 2, 3}}));
  EXPECT_EQ(m.states[1].index, 1);
  EXPECT_TRUE(m.states[1].triples.empty());

  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_EQ(m.steps[0].index, 0);
  EXPECT_EQ(m.steps[0].step, (step_pair{2, 1}));
  EXPECT_EQ(m.steps[0].latency_ms, 40.413);
  EXPECT_FALSE(m.steps[0].decision_ms || m.steps[0].late);
  EXPECT_EQ(m.steps[1].step, (step_pair{4, 0}));
  EXPECT_FALSE(m.steps[1].latency_ms);
}

TEST(Transcript, ReadsARecordingsTimesAndLateFlags) {
  std::vector<transcript::line> lines = good_lines();
  lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
  lines[5].erase("latency_ms");
  lines[5]["decision_ms"] = 3.25;
  lines[5]["late"] = false;
  lines[7]["late"] = true;
  transcript::match m = read_good(text_of(lines));
  EXPECT_EQ(m.source, "recorder");
  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_EQ(m.steps[0].decision_ms, 3.25);
  EXPECT_EQ(m.steps[0].late, false);
  EXPECT_FALSE(m.steps[1].decision_ms);
  EXPECT_EQ(m.steps[1].late, true);
}

// A recording writes a late step's line at once and its decision's time in
// a line of its own when it comes (null when the recording ended first),
// and may end with a line saying it let the rest of the match go.
TEST(Transcript, TakesALateDecisionIntoItsStepAndADroppedLineAsRead) {
  struct row {
    const char* name;
    std::optional<double> decision_ms;
  } rows[] = {{"a decision that ended", 85.5}, {"an unfinished decision", std::nullopt}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<transcript::line> lines = good_lines();
    lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
    lines[7]["late"] = true;
    lines.insert(lines.begin() + 9, transcript::decision_line(120.25, 1, r.decision_ms));
    lines.push_back(transcript::dropped_line(130.5, 12, 4096));
    transcript::match m = read_good(text_of(lines));
    ASSERT_EQ(m.steps.size(), 2u);
    EXPECT_EQ(m.steps[1].decision_ms, r.decision_ms);
    EXPECT_EQ(m.lines.size(), 12u);
  }
}

// Such a line belongs to a late step that has no time yet, and says how much
// it let go.
TEST(Transcript, RefusesADecisionNoLateStepAwaits) {
  struct row {
    const char* name;
    std::int64_t index;
    bool late;
    const char* what;
  } rows[] = {
      {"a step in time", 1, false,
       "t.jsonl:10: a decision for state 1, but no late or offered step awaits its time"},
      {"a state with no step", 2, true,
       "t.jsonl:10: a decision for state 2, but no late or offered step awaits its time"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<transcript::line> lines = good_lines();
    lines[7]["late"] = r.late;
    lines.insert(lines.begin() + 9, transcript::decision_line(120.25, r.index, 85.5));
    auto read = transcript::read_text(text_of(lines), "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
    EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)), r.what);
  }
  std::vector<transcript::line> lines = good_lines();
  lines.push_back(transcript::dropped_line(130.5, -1, 0));
  auto read = transcript::read_text(text_of(lines), "t.jsonl");
  ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
  EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)),
            "t.jsonl:11: \"notes\" is not a count");
}

// A fault mode's state (cut short, or with a count it does not back) owes no
// step: it stays in the lines, out of the states.
TEST(Transcript, AStateThatDidNotArriveWholeIsNoState) {
  struct row {
    const char* name;
    std::int32_t count;
    int bytes;
  };
  const row rows[] = {
      {"cut short", 0, STATE_FIXED_BYTES / 2},
      {"a negative count", -1, STATE_FIXED_BYTES},
      {"a count of 2147483647 with no entries", 2147483647, STATE_FIXED_BYTES},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<transcript::line> lines = good_lines();
    lines[6]["count"] = r.count;
    lines[6]["bytes"] = r.bytes;
    lines.erase(lines.begin() + 7, lines.end());
    lines.push_back(transcript::close_line(70, transcript::FROM_SERVER));
    transcript::match m = read_good(text_of(lines));
    EXPECT_EQ(m.states.size(), 1u);
    EXPECT_EQ(m.steps.size(), 1u);
    EXPECT_EQ(m.lines.size(), 8u);
  }
}

TEST(Transcript, NamesTheLineAndWhatIsWrongWithIt) {
  for (const broken_transcript& b : broken_transcripts()) {
    SCOPED_TRACE(b.name);
    auto read = transcript::read_text(b.text(), "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
    EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)),
              "t.jsonl:" + std::to_string(b.line) + ": " + b.what);
  }
}

TEST(Transcript, AFileThatCannotBeReadIsNamed) {
  auto read = transcript::read_file("no/such/transcript.jsonl");
  ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
  EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)),
            "no/such/transcript.jsonl: cannot read: No such file or directory");
}

}  // namespace
