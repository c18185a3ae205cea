// The replay tool, run as its users run it, offline: it names the slow
// states and fails the run for them, and refuses a transcript it cannot read
// with the line and the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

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
    state_message s;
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
  const std::string directory = testing::TempDir();
  child_process replay(SCRIPTED_REPLAY_BINARY, {directory}, output_to::pipe_with_errors);
  EXPECT_EQ(replay.wait(), 2);
  EXPECT_EQ(replay.output(), directory + ": cannot read: Is a directory\n");
  std::string figures = temp_path("replay_none.json");
  child_process missing(SCRIPTED_REPLAY_BINARY, {"no/such/transcript.jsonl", "--json", figures},
                        output_to::pipe_with_errors);
  EXPECT_EQ(missing.wait(), 2);
  EXPECT_EQ(missing.output(), "no/such/transcript.jsonl: cannot read: No such file or directory\n");
  EXPECT_NE(access(figures.c_str(), F_OK), 0) << "no figures are made of no transcript";
}

// A recording stopped inside its last line (a full disk, a kill): every
// whole line is played, the cut is named once, and the exit status is what
// the states read call for.
TEST(Replay, PlaysEveryWholeLineOfACutRecording) {
  const std::string whole = text_of(scripted_lines(scripted_match::STATES));
  const std::size_t state_5 = whole.find("\"index\":5,");
  const std::size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
  const struct {
    const char* name;
    std::size_t length;
    int cut_line, states, status;
  } rows[] = {
      {"inside the last line", whole.size() - 3, 65, scripted_match::STATES, 1},
      {"at the start of the last line", last_line + 1, 65, scripted_match::STATES, 1},
      {"inside state 5, before any slow state", state_5 + 3, 15, 5, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = written("replay_cut.jsonl", whole.substr(0, r.length));
    child_process replay(SCRIPTED_REPLAY_BINARY, {path}, output_to::pipe_with_errors);
    EXPECT_EQ(replay.wait(), r.status);
    std::string said = replay.output();
    std::string note = path + ":" + std::to_string(r.cut_line) +
                       ": cut short; the lines before it are used\n";
    EXPECT_EQ(said.rfind(note, 0), 0u) << said;
    EXPECT_EQ(said.find("cut short", note.size()), std::string::npos) << "said once: " << said;
    EXPECT_TRUE(contains(said, "agent_scripted-replay: " + std::to_string(r.states) + " states from "))
        << said;
  }
}

TEST(Replay, ATranscriptWithNoStateIsRefused) {
  std::vector<transcript::line> lines = scripted_lines(0);
  std::vector<transcript::line> grids_end(lines.begin(), lines.begin() + 3);
  grids_end[2]["status"] = 0;
  grids_end[2].erase("grid_a");
  grids_end[2].erase("grid_b");
  const struct {
    const char* name;
    std::vector<transcript::line> lines;
  } rows[] = {
      {"only its first line", {lines.front()}},
      {"grids, then the end", lines},
      {"grids with status 0", grids_end},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = written("replay_none.jsonl", text_of(r.lines));
    child_process replay(SCRIPTED_REPLAY_BINARY, {path}, output_to::pipe_with_errors);
    EXPECT_EQ(replay.wait(), 2);
    EXPECT_EQ(replay.output(), path + ": no state to replay\n");
  }
}

// A file's name is bytes, JSON is text: a name that is not UTF-8 goes into
// the figures with U+FFFD in place of each byte that is not.
TEST(Replay, ANameThatIsNotUtf8GoesIntoTheFiguresMadeValid) {
  std::string path = written("replay_bad\xff.jsonl", text_of(scripted_lines(2)));
  std::string figures = temp_path("replay_name.json");
  child_process replay(SCRIPTED_REPLAY_BINARY, {path, "--json", figures},
                       output_to::pipe_with_errors);
  EXPECT_EQ(replay.wait(), 0) << replay.output();
  EXPECT_EQ(read_json(figures).value("transcript", ""), temp_path("replay_bad\xef\xbf\xbd.jsonl"));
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
