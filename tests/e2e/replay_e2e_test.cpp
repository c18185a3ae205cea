// The replay tool, run as its users run it, offline: it names the slow
// states and fails the run for them, and refuses a transcript it cannot read
// with the line and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <unistd.h>

#include "tests/e2e/harness.h"
#include "tests/support/contains.h"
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

nlohmann::json read_json(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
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
  EXPECT_EQ(f["states"].size(), std::size_t(scripted_match::STATES));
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

TEST(Replay, RefusesABadCommandLineWithOneLine) {
  std::string path = written("replay_good.jsonl", text_of(scripted_lines(2)));
  const std::string program = "agent_scripted-replay: ";
  const std::string see = " (see --help)\n";
  const std::string range = "--states takes a range of state indexes, A..B with A <= B, or one index";
  const struct {
    std::vector<std::string> args;
    std::string said;
  } rows[] = {
      {{}, "names no transcript"},
      {{"--bogus"}, "unknown option --bogus"},
      {{path, "--repeat", "0"}, "--repeat takes a count from 1 to 1000"},
      {{path, "--warn-ms"}, "--warn-ms needs a value"},
      {{path, path}, "unexpected argument '" + path + "'"},
      {{path, "--deadline-ms", "0"}, "--deadline-ms takes milliseconds, above 0"},
      {{path, "--deadline-ms=20x"}, "--deadline-ms takes milliseconds, above 0"},
      {{path, "--states"}, "--states needs a value"},
      {{path, "--states", "5..3"}, range},
      {{path, "--states", "a..b"}, range},
      {{path, "--states", "..4"}, range},
      {{path, "--states", "3.."}, range},
      {{path, "--states", "-1"}, range},
      {{path, "--states", "1..2..3"}, range},
      {{path, "--states", "1.5"}, range},
      {{path, "--states="}, range},
      {{path, "--states", "2..9"}, "--states 2..9 names no state of " + path + ", which holds 2 states"},
      {{path, "--states=7"}, "--states 7 names no state of " + path + ", which holds 2 states"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.empty() ? "nothing" : r.args.back());
    child_process replay(SCRIPTED_REPLAY_BINARY, r.args, output_to::pipe_with_errors);
    EXPECT_EQ(replay.wait(), 2);
    EXPECT_EQ(replay.output(), program + r.said + see);
  }
  child_process unwritable(SCRIPTED_REPLAY_BINARY, {path, "--json", "no/such/dir/figures.json"},
                           output_to::pipe_with_errors);
  EXPECT_EQ(unwritable.wait(), 2);
  EXPECT_EQ(unwritable.output(),
            program + "cannot write no/such/dir/figures.json: No such file or directory\n");
  child_process fine(SCRIPTED_REPLAY_BINARY,
                     {path, "--repeat=3", "--warn-ms=5", "--deadline-ms", "30.5", "--states=0..1"});
  EXPECT_EQ(fine.wait(), 0) << fine.output();
}

// The late steps of the recording below, each with the cause its decision
// line gives, as a recording writes it, except the last, which says nothing
// of why.
struct recorded_late {
  int index;
  const char* cause;
};
constexpr recorded_late RECORDED_LATE[] = {
    {9, "overran"},   {19, "off_cpu"},   {3, "began_late"}, {5, "unfinished"},
    {7, "undecided"}, {11, "threw"},     {29, nullptr},
};

// The scripted match as a recording whose slow states, and a few more, were
// late: each late step's line, then its decision line.
std::vector<transcript::line> recorded_late_lines() {
  std::vector<transcript::line> scripted = scripted_lines(scripted_match::STATES), lines;
  scripted[5]["late"] = false;
  for (transcript::line& l : scripted) {
    lines.push_back(l);
    if (l["type"] != "step") continue;
    for (const recorded_late& late : RECORDED_LATE) {
      if (l["index"] != late.index) continue;
      transcript::line& step = lines.back();
      step["step"] = {4, 0};
      step["late"] = true;
      bool unfinished = late.cause && std::string(late.cause) == "unfinished";
      transcript::line decided = transcript::decision_line(
          step["ms"].get<double>() + 1, late.index,
          unfinished ? std::nullopt : std::optional<double>(41.5));
      if (late.cause) decided["cause"] = late.cause;
      if (late.cause && std::string(late.cause) == "threw") decided["threw"] = "no step";
      lines.push_back(decided);
    }
  }
  return lines;
}

// Each state's own figures: exactly the slow states are over both lines,
// beside what the recording says of them, and the summary names them.
TEST(Replay, NamesEachStateOverTheLinesAndJudgesItInTheFigures) {
  std::string path = written("replay_states.jsonl", text_of(recorded_late_lines()));
  std::string figures = temp_path("replay_states.json");
  child_process replay(SCRIPTED_REPLAY_BINARY, {path, "--json", figures});
  EXPECT_EQ(replay.wait(), 1);
  std::string summary = replay.output();
  EXPECT_TRUE(contains(summary, "  over 30 ms       3\n"
                                "                   states 9, 19, 29\n"
                                "  over 40 ms       3 (each would time out in the agent)\n"
                                "                   states 9, 19, 29\n"
                                "  out of range     0 (step[0] outside 0..4 or step[1] outside 0..1)\n"
                                "  threw ")) << summary;

  nlohmann::json states = read_json(figures)["states"];
  ASSERT_EQ(states.size(), std::size_t(scripted_match::STATES));
  std::set<int> over_warn, over_deadline;
  for (int i = 0; i < scripted_match::STATES; ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& s = states[std::size_t(i)];
    EXPECT_EQ(s["index"], i);
    if (s["over_warn"].get<bool>()) over_warn.insert(i);
    if (s["over_deadline"].get<bool>()) over_deadline.insert(i);
    EXPECT_EQ(s["out_of_range"], false);
    ASSERT_EQ(s["runs"].size(), 1u);
    EXPECT_EQ(s["runs"][0], s["decision_ms"]);
    EXPECT_EQ(s["step"], nlohmann::json::array({i % 4, i % 2}));
    bool late = std::any_of(std::begin(RECORDED_LATE), std::end(RECORDED_LATE),
                            [&](const recorded_late& l) { return l.index == i; });
    EXPECT_EQ(s["recorded_step"], late ? nlohmann::json::array({4, 0}) : s["step"]);
  }
  EXPECT_EQ(over_warn, std::set<int>({9, 19, 29}));
  EXPECT_EQ(over_deadline, std::set<int>({9, 19, 29}));
  EXPECT_GE(states[9]["decision_ms"].get<double>(), 80);
  EXPECT_EQ(states[0]["late"], false);
  EXPECT_FALSE(states[1].contains("late")) << "the recording says nothing of it";
  // Every late step's cause, which its decision line gave.
  for (const recorded_late& l : RECORDED_LATE) {
    SCOPED_TRACE(l.index);
    const nlohmann::json& s = states[std::size_t(l.index)];
    EXPECT_EQ(s["late"], true);
    if (l.cause)
      EXPECT_EQ(s["cause"], l.cause);
    else
      EXPECT_FALSE(s.contains("cause"));
  }
  EXPECT_FALSE(states[0].contains("cause"));
}

// --states plays only the states it names; every other line is still read.
TEST(Replay, PlaysOnlyTheStatesAskedFor) {
  std::string path = written("replay_some.jsonl", text_of(scripted_lines(scripted_match::STATES)));
  const struct {
    const char* range;
    int first, count, status;
    const char* first_line;
  } rows[] = {
      {"10..19", 10, 10, 1, "agent_scripted-replay: 10 states (10..19 of 30) from "},
      {"20..45", 20, 10, 1, "agent_scripted-replay: 10 states (20..45 of 30) from "},
      {"0..8", 0, 9, 0, "agent_scripted-replay: 9 states (0..8 of 30) from "},
      {"12", 12, 1, 0, "agent_scripted-replay: 1 state (12 of 30) from "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.range);
    std::string figures = temp_path("replay_some.json");
    child_process replay(SCRIPTED_REPLAY_BINARY, {path, "--states", r.range, "--json", figures});
    EXPECT_EQ(replay.wait(), r.status);
    EXPECT_EQ(replay.output().rfind(r.first_line, 0), 0u) << replay.output();
    nlohmann::json states = read_json(figures)["states"];
    ASSERT_EQ(states.size(), std::size_t(r.count));
    for (int i = 0; i < r.count; ++i) EXPECT_EQ(states[std::size_t(i)]["index"], r.first + i);
  }
}

// A state played more than once shows how far its runs spread, so that a
// noisy state is told from a slow one.
TEST(Replay, WithRepeatGivesEachListedStateItsSpread) {
  std::string path = written("replay_spread.jsonl", text_of(scripted_lines(scripted_match::STATES)));
  std::string figures = temp_path("replay_spread.json");
  child_process replay(SCRIPTED_REPLAY_BINARY,
                       {path, "--states", "9..19", "--repeat", "3", "--json", figures});
  EXPECT_EQ(replay.wait(), 1);
  std::string summary = replay.output();
  EXPECT_TRUE(contains(summary, "  over 40 ms       2 (each would time out in the agent)\n"
                                "                   states 9 (spread ")) << summary;
  EXPECT_TRUE(contains(summary, " ms), 19 (spread ")) << summary;
  nlohmann::json states = read_json(figures)["states"];
  ASSERT_EQ(states.size(), 11u);
  EXPECT_EQ(states[0]["runs"].size(), 3u);
}

// --deadline-ms asks what the player would do with another budget: a player
// that takes 10 ms is on time with 40 and over with 5 (margins that a loaded
// machine does not take up).
TEST(Replay, JudgesAgainstTheDeadlineAskedFor) {
  std::vector<transcript::line> lines = scripted_lines(4);
  for (int i = 0; i < 4; ++i) lines[std::size_t(4 + 2 * i)]["primary_record"][0] = 10;
  std::string path = written("replay_budget.jsonl", text_of(lines));
  const struct {
    std::vector<std::string> deadline;
    int status;
    const char* line;
    double deadline_ms;
    bool over;
  } rows[] = {
      {{}, 0, "  over 40 ms       0 (each would time out in the agent)\n", 40, false},
      {{"--deadline-ms", "5"}, 1,
       "  over 5 ms        4 (each would time out with 5 ms to decide)\n"
       "                   states 0, 1, 2, 3\n",
       5, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    std::string figures = temp_path("replay_budget.json");
    std::vector<std::string> args = {path, "--json", figures};
    args.insert(args.end(), r.deadline.begin(), r.deadline.end());
    child_process replay(SCRIPTED_REPLAY_BINARY, args);
    EXPECT_EQ(replay.wait(), r.status);
    EXPECT_TRUE(contains(replay.output(), r.line)) << replay.output();
    nlohmann::json f = read_json(figures);
    EXPECT_EQ(f["deadline_ms"], r.deadline_ms);
    ASSERT_EQ(f["states"].size(), 4u);
    for (const nlohmann::json& s : f["states"]) EXPECT_EQ(s["over_deadline"], r.over) << s;
  }
}

// What the outputs need of a long match is put aside in TMPDIR as the
// states are played: with nowhere to put it the replay stops with one line,
// and without outputs it needs no such place.
TEST(Replay, WithNowhereToPutItsStatesAsideSaysSoInOneLine) {
  std::string path = written("replay_aside.jsonl", text_of(scripted_lines(3)));
  const struct {
    const char* name;
    std::vector<std::string> outputs;
    int status;
  } rows[] = {
      {"no output", {}, 0},
      {"--json", {"--json", temp_path("replay_aside.json")}, 2},
      {"--report", {"--report", temp_path("replay_aside.html")}, 2},
  };
  const char* was = std::getenv("TMPDIR");
  std::string kept = was ? was : "";
  setenv("TMPDIR", "/nonexistent-directory", 1);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args{path};
    args.insert(args.end(), r.outputs.begin(), r.outputs.end());
    child_process replay(SCRIPTED_REPLAY_BINARY, args, output_to::pipe_with_errors);
    EXPECT_EQ(replay.wait(), r.status);
    if (r.status == 0) continue;
    std::string said = replay.output();
    EXPECT_TRUE(contains(said, ": cannot make a temporary file in /nonexistent-directory: "
                               "No such file or directory\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  if (was) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
