// The replay tool, run as its users run it, offline: it names the slow
// states and fails the run for them, and refuses a transcript it cannot read
// with the line and the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/e2e/harness.h"
#include "tests/support/scripted_match.h"
#include "tests/support/transcripts.h"
#include "tests/support/temp_path.h"

namespace {

using namespace e2e;
using namespace test_transcripts;

// The scripted match as a recording, each step as the player chose it.
std::vector<transcript::line> scripted_lines(int states) {
  std::vector<transcript::line> lines = good_lines();
  lines.resize(4);  // the match, greeting, grids and acknowledgement
  for (int i = 0; i < states; ++i) {
    state_fields s;
    s.primary_record = scripted_match::primary_record(i);
    s.triples.resize(std::size_t(i % 4), {i, -i, 7});
    lines.push_back(state_line(100.0 + 41 * i, i, s));
    lines.push_back(transcript::step_line(140.0 + 41 * i, i,
                                          {s.primary_record[1], s.primary_record[2]}));
  }
  lines.push_back(transcript::end_line(140.0 + 41 * states, 0));
  return lines;
}

std::string written(const std::string& name, const std::string& text) {
  std::string path = temp_path(name);
  std::ofstream(path) << text;
  return path;
}

nlohmann::json read_json(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Replay, NamesTheStatesThatWouldTimeOutAndFailsForThem) {
  std::string path = written("replay_slow.jsonl", text_of(scripted_lines(scripted_match::STATES)));
  std::string figures = temp_path("replay_slow.json");
  child_process replay(SCRIPTED_REPLAY_BINARY, {path, "--json", figures});
  EXPECT_EQ(replay.wait(), 1);
  std::string summary = replay.output();
  EXPECT_TRUE(contains(summary, "  over 40 ms       3 (each would time out in the agent)\n"))
      << summary;
  EXPECT_TRUE(contains(summary, "result: 3 states would time out\n")) << summary;

  nlohmann::json f = read_json(figures);
  EXPECT_EQ(f["states"], scripted_match::STATES);
  EXPECT_EQ(f["over_deadline"], 3);
  EXPECT_EQ(f["out_of_range"], 0);
  EXPECT_EQ(f["differing"], 0) << "a player that reads no clock chooses as it did";
  EXPECT_EQ(f["compared"], scripted_match::STATES);
  std::set<int> slowest_three;
  for (std::size_t i = 0; i < 3; ++i) slowest_three.insert(f["slowest"][i]["index"].get<int>());
  EXPECT_EQ(slowest_three, scripted_match::slow_states());
  EXPECT_GE(f["slowest"][2]["ms"].get<double>(), scripted_match::SLOW_MS);
}

// `agent-replay x | head -1`: the summary's lines go into a pipe whose
// reader has gone, which must not end the replay by SIGPIPE before its
// figures are written and its status is the one its states call for.
TEST(Replay, AnOutputNoOneReadsChangesNothingElse) {
  std::string path = written("replay_unread.jsonl", text_of(scripted_lines(scripted_match::STATES)));
  std::string figures = temp_path("replay_unread.json");
  child_process replay(SCRIPTED_REPLAY_BINARY, {path, "--json", figures}, output_to::gone_reader);
  EXPECT_EQ(replay.wait(), 1) << "the slow states would time out";
  EXPECT_EQ(read_json(figures)["over_deadline"], 3);
}

TEST(Replay, AStepOutOfRangeFailsTheRun) {
  std::vector<transcript::line> lines = scripted_lines(2);
  lines[4]["primary_record"][1] = 5;  // the player answers (5, 0)
  std::string path = written("replay_range.jsonl", text_of(lines));
  child_process replay(SCRIPTED_REPLAY_BINARY, {path});
  EXPECT_EQ(replay.wait(), 1);
  std::string summary = replay.output();
  EXPECT_TRUE(contains(summary, "  out of range     1 (")) << summary;
  EXPECT_TRUE(contains(summary, "  differing steps  1 of 2 compared with the transcript, first "
                                "at state 0\n")) << summary;
  EXPECT_TRUE(contains(summary, "result: 1 step out of range\n")) << summary;
}

TEST(Replay, RefusesABrokenTranscriptWithItsLineAndWhy) {
  for (const broken_transcript& b : broken_transcripts()) {
    SCOPED_TRACE(b.name);
    std::string path = written("replay_broken.jsonl", b.text());
    child_process replay(SCRIPTED_REPLAY_BINARY, {path}, output_to::pipe_with_errors);
    EXPECT_EQ(replay.wait(), 2);
    EXPECT_EQ(replay.output(), path + ":" + std::to_string(b.line) + ": " + b.what + "\n");
  }
}

TEST(Replay, RefusesABadCommandLine) {
  std::string path = written("replay_good.jsonl", text_of(scripted_lines(2)));
  const std::vector<std::string> rows[] = {
      {}, {"--bogus"}, {path, "--repeat", "0"}, {path, "--warn-ms"}, {path, path},
      {path, "--json", "no/such/dir/figures.json"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.empty() ? "nothing" : args.back());
    child_process replay(SCRIPTED_REPLAY_BINARY, args);
    EXPECT_EQ(replay.wait(), 2);
  }
  child_process fine(SCRIPTED_REPLAY_BINARY, {path, "--repeat=3", "--warn-ms=5"});
  EXPECT_EQ(fine.wait(), 0) << fine.output();
}

}  // namespace
