// match-report from the outside (what it says about a transcript it cannot
// read), and the page's data: what the match facts say, and that the data
// survives its trip through the page whatever strings a transcript holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/match_report/match_report.h"
#include "lib/match_report/page_data.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"
#include "tests/support/transcripts.h"

namespace {

std::string fixture(const std::string& name) { return file_text(REPORT_FIXTURES "/" + name); }

transcript::match read(const std::string& text) {
  auto read = transcript::read_text(text, "fixture");
  if (auto* e = std::get_if<transcript::read_error>(&read)) ADD_FAILURE() << transcript::describe(*e);
  return std::get<transcript::match>(read);
}

struct run_result {
  int status;
  std::string error, page;
};

// Runs `binary` with `args` (quoted for the shell), through the build's
// launcher, then takes what it wrote to stderr and to `page`, leaving neither
// behind.
run_result run_tool(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& page) {
  std::string error_path = temp_path("stderr");
  std::string command = E2E_AGENT_LAUNCHER " '" + binary + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  int status = std::system((command + " >/dev/null 2>'" + error_path + "'").c_str());
  run_result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(error_path),
                    file_text(page)};
  std::remove(error_path.c_str());
  std::remove(page.c_str());
  return result;
}

run_result run_report(const std::string& transcript_path, const std::string& page) {
  return run_tool(MATCH_REPORT_BINARY, {transcript_path, "-o", page}, page);
}

// The text of the match fact with this label.
std::string fact(const nlohmann::json& facts, const std::string& label);
// The data as the page carries it: the text of its data script element.
nlohmann::json data_in(const std::string& page);

// A row's field by the name of its column ("step_columns" or
// "state_columns" names them), as the page's script takes it: a row may
// leave out the nulls it would end with.
nlohmann::json field_of(const nlohmann::json& data, const char* columns, const nlohmann::json& row,
                        const std::string& name) {
  const nlohmann::json& names = data.at(columns);
  auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) {
    ADD_FAILURE() << "no column " << name << " in " << columns;
    return nullptr;
  }
  std::size_t i = std::size_t(at - names.begin());
  return i < row.size() ? row[i] : nlohmann::json();
}
nlohmann::json step_field(const nlohmann::json& data, const nlohmann::json& row,
                          const std::string& name) {
  return field_of(data, "step_columns", row, name);
}

TEST(MatchReport, ABrokenTranscriptGetsTheReadersOneLineAndExitTwo) {
  for (const test_transcripts::broken_transcript& b : test_transcripts::broken_transcripts()) {
    SCOPED_TRACE(b.name);
    std::string path = temp_path("broken.jsonl");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b.text();
    run_result got = run_report(path, temp_path("broken.html"));
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.error, path + ":" + std::to_string(b.line) + ": " + b.what + "\n");
    EXPECT_EQ(got.page, "");
    std::remove(path.c_str());
  }
  const std::string directory = testing::TempDir();
  run_result got = run_report(directory, temp_path("directory.html"));
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.error, directory + ": cannot read: Is a directory\n");
}

TEST(MatchReport, WritesAPageAndSaysWhenItCannot) {
  std::string page = temp_path("recording.html");
  run_result ok = run_report(REPORT_FIXTURES "/recording.jsonl", page);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.page.rfind("<!DOCTYPE html>", 0), 0u);
  run_result unwritable = run_report(REPORT_FIXTURES "/recording.jsonl", temp_path("none/x.html"));
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.error.find("match-report: cannot write "), std::string::npos);
}

// A recording stopped inside its last line makes a page of every line
// before it, and says once which line it left out; one with no state at all
// still makes its page, which says so.
TEST(MatchReport, MakesAPageOfWhatACutOrStatelessTranscriptHolds) {
  const std::string whole = fixture("recording.jsonl");
  const std::size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
  const int lines = int(std::count(whole.begin(), whole.end(), '\n'));
  const struct {
    const char* name;
    std::string text;
    std::string error;  // with PATH for the transcript's path
    const char* states;
  } rows[] = {
      {"cut inside its last line", whole.substr(0, whole.size() - 4),
       "PATH:" + std::to_string(lines) + ": cut short; the lines before it are used\n", "24"},
      {"cut at the start of its last line", whole.substr(0, last_line + 1),
       "PATH:" + std::to_string(lines) + ": cut short; the lines before it are used\n", "24"},
      {"only its first line", whole.substr(0, whole.find('\n') + 1), "", "0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = temp_path("cut.jsonl");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.text;
    run_result got = run_report(path, temp_path("cut.html"));
    EXPECT_EQ(got.status, 0);
    std::string error = r.error;
    if (std::size_t at = error.find("PATH"); at != std::string::npos) error.replace(at, 4, path);
    EXPECT_EQ(got.error, error);
    EXPECT_EQ(fact(data_in(got.page)["facts"], "states"), r.states);
    std::remove(path.c_str());
  }
}

TEST(MatchReport, RefusesABadCommandLine) {
  const std::string transcript = REPORT_FIXTURES "/recording.jsonl", page = temp_path("bad.html");
  const std::vector<std::string> rows[] = {
      {}, {transcript}, {"-o", page}, {transcript, "-o"}, {transcript, "-o", page, "--bogus"},
      {transcript, transcript, "-o", page}, {transcript, "-o", page, "--warn-ms", "soon"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(testing::PrintToString(args));
    run_result got = run_tool(MATCH_REPORT_BINARY, args, page);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.error.rfind("match-report: ", 0), 0u) << got.error;
    EXPECT_EQ(got.error.find(" (see --help)\n"), got.error.size() - 14)
        << "one line: " << got.error;
    EXPECT_EQ(got.page, "");
  }
}

std::string fact(const nlohmann::json& facts, const std::string& label) {
  for (const auto& f : facts)
    if (f[0] == label) return f[1];
  return "(no " + label + ")";
}

TEST(MatchReport, FactsSayWhatEachKindOfTranscriptKnows) {
  struct row {
    const char* file;
    const char* label;
    std::string said;
  };
  const row rows[] = {
      {"recording.jsonl", "from", "a recording, player agent, started 2026-12-18T17:21:40Z"},
      {"recording.jsonl", "timeouts", "3 (steps the loop sent late)"},
      {"recording.jsonl", "(4, 0) steps", "4 (1 chosen by the player, 3 late)"},
      {"recording.jsonl", "out of range", "1"},
      {"recording.jsonl", "violations", "1 (state 20: step (5, 1) is out of range)"},
      {"recording.jsonl", "ending", "the server ended the exchange, then the agent closed the connection"},
      {"sparring.jsonl", "from", "the sparring server, seed 5, started 2026-12-18T17:20:04Z"},
      {"sparring.jsonl", "options",
       "fault none, listen_delay_ms 1000, max_count 6, step_timeout_s 2, steps 24"},
      {"sparring.jsonl", "timeouts", "not known: this transcript does not mark late steps"},
      {"sparring.jsonl", "(4, 0) steps", "1 (chosen or late: this transcript cannot tell)"},
      {"sparring.jsonl", "violations", "0"},
      {"sparring.jsonl", "result", "no violation in the transcript"},
      {"timeline.jsonl", "headroom",
       "min -12.613, p1 -12.613, median 32.467 ms over 23 steps (the deadline minus "
       "choose_step's return)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + ": " + r.label);
    EXPECT_EQ(fact(match_report::match_facts(read(fixture(r.file)), {}), r.label), r.said);
  }
}

// A recording whose file fell behind ends with a line that says so, after a
// late step whose time came in a line of its own.
TEST(MatchReport, FactsTellWhereARecordingFellBehind) {
  std::vector<transcript::line> lines = test_transcripts::good_lines();
  lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
  lines[5]["late"] = true;
  lines.insert(lines.begin() + 6, transcript::decision_line(70.5, 0, 52.25));
  lines.resize(7);
  lines.push_back(transcript::dropped_line(75.0, 12, 4096));
  transcript::match m = read(test_transcripts::text_of(lines));
  ASSERT_EQ(m.steps.size(), 1u);
  EXPECT_EQ(m.steps[0].decision_ms, 52.25);
  EXPECT_EQ(fact(match_report::match_facts(m, {}), "ending"),
            "the recording fell behind and stopped (12 notes not recorded)");
}

TEST(MatchReport, AWritingProgramsOwnVerdictAndDecisionTimesTakeThePlace) {
  transcript::match m = read(fixture("sparring.jsonl"));
  match_report::report_extras extras;
  extras.violations = std::vector<std::string>{"state 3: answered 12.000 ms early"};
  extras.result = "the agent broke the protocol";
  std::size_t next = 0;
  extras.states = [&]() -> std::optional<match_report::state_view> {
    if (next == m.steps.size()) return std::nullopt;
    match_report::state_view v;
    v.index = m.steps[next++].index;
    v.decision_ms = 1.5;
    return v;
  };
  extras.decision_source = "replayed";
  nlohmann::json data = match_report::page_data(m, extras);
  EXPECT_EQ(fact(data["facts"], "violations"), "1 (state 3: answered 12.000 ms early)");
  EXPECT_EQ(fact(data["facts"], "result"), "the agent broke the protocol");
  EXPECT_EQ(data["figures"]["decision"]["median"], 1.5);
  EXPECT_EQ(data["notes"]["decision"], "the decision's own time, replayed");
  EXPECT_FALSE(data["notes"].contains("no_decision"));
}

TEST(MatchReport, AReplayWritesThePageWithItsOwnDecisionTimes) {
  for (const char* file : {"recording.jsonl", "sparring.jsonl"}) {
    SCOPED_TRACE(file);
    std::string page = temp_path("replay.html");
    run_result got = run_tool(REPLAY_BINARY,
                              {REPORT_FIXTURES "/" + std::string(file), "--warn-ms", "12",
                               "--report", page}, page);
    ASSERT_EQ(got.status, 0) << got.error;
    nlohmann::json data = data_in(got.page);
    EXPECT_EQ(data["warn_ms"], 12);
    EXPECT_EQ(data["figures"]["decision"]["count"], data["steps"].size());
    EXPECT_NE(data["notes"]["decision"].get<std::string>().find("measured it"), std::string::npos);
    EXPECT_FALSE(data["notes"].contains("no_decision"));
  }
  run_result unwritable = run_tool(REPLAY_BINARY,
                                   {REPORT_FIXTURES "/recording.jsonl", "--report",
                                    temp_path("none/x.html")}, temp_path("none/x.html"));
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.error.find("cannot write "), std::string::npos);
}

// slow_replay.jsonl is recording.jsonl with states that tell the scripted
// player what to do: 60 ms on states 3, 11 and 17, (7, 0) on states 8 and 19,
// (1, 0) at once elsewhere. The recording's own marks (late 5, 13 and 14,
// out of range 20) are not the replay's.
TEST(MatchReport, AReplaysPageLeadsWithTheReplaysVerdictAndLabelsTheRecordings) {
  std::string page = temp_path("slow_replay.html");
  run_result got = run_tool(SCRIPTED_REPLAY_BINARY,
                            {REPORT_FIXTURES "/slow_replay.jsonl", "--report", page}, page);
  ASSERT_EQ(got.status, 1) << got.error;
  nlohmann::json data = data_in(got.page);
  const std::pair<std::string, std::string> expected[] = {
      {"from", "a recording, player agent, started 2026-12-18T17:21:40Z"},
      {"states", "24"},
      {"steps", "24"},
      {"headroom in the replay", ""},  // as measured: its form only
      {"over 40 ms in the replay", "3 (each would time out in the agent)"},
      {"out of range in the replay", "2 (step[0] outside 0..4 or step[1] outside 0..1)"},
      {"result", "3 states would time out, 2 steps out of range"},
      {"timeouts in the recording", "3 (steps the loop sent late)"},
      {"(4, 0) steps in the recording", "4 (1 chosen by the player, 3 late)"},
      {"out of range in the recording", "1"},
      {"violations in the recording", "1 (state 20: step (5, 1) is out of range)"},
      {"ending", "the server ended the exchange, then the agent closed the connection"},
  };
  ASSERT_EQ(data["facts"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(data["facts"][i][0], expected[i].first);
    const std::string said = data["facts"][i][1];
    if (expected[i].second.empty()) {
      EXPECT_EQ(said.rfind("min ", 0), 0u) << said;
      EXPECT_NE(said.find(" ms over 24 steps (the deadline minus choose_step's return)"),
                std::string::npos) << said;
    } else {
      EXPECT_EQ(said, expected[i].second);
    }
  }
  EXPECT_EQ(data["replayed"], true);
  std::vector<int> over, out;
  for (const nlohmann::json& step : data["steps"]) {
    nlohmann::json replayed = step_field(data, step, "replay");
    if (replayed["over"] == true) over.push_back(step_field(data, step, "index"));
    if (replayed["out"] == true) out.push_back(step_field(data, step, "index"));
  }
  EXPECT_EQ(over, (std::vector<int>{3, 11, 17}));
  EXPECT_EQ(out, (std::vector<int>{8, 19}));
}

// Given 200 ms a state, the 60 ms states are in time (by a margin that no
// loaded machine takes up), and the page judges the replay's decision times
// by the deadline it gave, not by the agent's.
TEST(MatchReport, AReplayGivenAnotherDeadlineIsJudgedByIt) {
  std::string page = temp_path("slow_replay_200.html");
  run_result got = run_tool(SCRIPTED_REPLAY_BINARY,
                            {REPORT_FIXTURES "/slow_replay.jsonl", "--deadline-ms", "200",
                             "--report", page}, page);
  ASSERT_EQ(got.status, 1) << got.error;  // still out of range
  nlohmann::json data = data_in(got.page);
  EXPECT_EQ(data["decision_deadline_ms"], 200);
  EXPECT_EQ(data["deadline_ms"], 40);
  EXPECT_EQ(fact(data["facts"], "over 200 ms in the replay"),
            "0 (each would time out with 200 ms to decide)");
  for (const nlohmann::json& step : data["steps"])
    EXPECT_EQ(step_field(data, step, "replay")["over"], false) << step;
}

// A step's row holds its timeline in whole microseconds (each time from the
// step's line, the CPU time as it is), in the order "time_columns" names,
// and its cause; a late step's decision line adds what it tells. A step
// with neither (a sparring server's) leaves both out.
TEST(MatchReport, AStepsRowHoldsItsTimelineAsOffsetsAndItsCause) {
  const nlohmann::json data = match_report::page_data(read(fixture("timeline.jsonl")), {});
  EXPECT_EQ(data["time_columns"],
            nlohmann::json::parse(R"(["state_ms","worker_ms","began_ms","returned_ms","cpu_ms",)"
                                  R"("deadline_ms","looked_ms","sent_ms"])"));
  const struct {
    int index;
    const char* times_and_cause;
  } rows[] = {
      {0, R"([[-40137,-40076,-40063,-37192,2748,-76,-13,23],null])"},
      {3, R"([[-40149,-40083,-40072,6146,45871,-83,-12,16],"overran"])"},
      {10, R"([[-40166,-40092,-33270,4145,37102,-92,-11,14],"began_late"])"},
      {14, R"([[-40117,-40051,-40039,-27733,12177,-51,-9,15],"undecided"])"},
      {22, R"([[-40135,-40080,-40067,null,null,-80,-17,23],"unfinished"])"},
  };
  auto times_and_cause = [](const nlohmann::json& data, const nlohmann::json& row) {
    return nlohmann::json({step_field(data, row, "times"), step_field(data, row, "cause")});
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(times_and_cause(data, data["steps"].at(std::size_t(r.index))),
              nlohmann::json::parse(r.times_and_cause));
  }

  std::vector<transcript::line> lines = test_transcripts::good_lines();
  lines[5]["sent_ms"] = 61.297;  // no state_ms: counted from the step's line
  lines[7]["late"] = true;
  lines[7]["cause"] = "undecided";
  const nlohmann::json given = match_report::page_data(read(test_transcripts::text_of(lines)), {});
  EXPECT_EQ(times_and_cause(given, given["steps"][0]),
            nlohmann::json::parse("[[null,null,null,null,null,null,null,20],null]"));
  EXPECT_EQ(times_and_cause(given, given["steps"][1]), nlohmann::json::parse(R"([null,"undecided"])"));
  const nlohmann::json sparring = match_report::page_data(read(fixture("sparring.jsonl")), {});
  const std::size_t without = sparring["step_columns"].size() - 2;  // no timeline, no cause
  for (const nlohmann::json& row : sparring["steps"]) EXPECT_LE(row.size(), without);
}

nlohmann::json data_in(const std::string& page) {
  const std::string open = "id=\"match-data\">";
  std::size_t from = page.find(open) + open.size();
  return nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
}

// The page keeps the first 1000 triples of a state and its count, so that
// its size follows the steps, not the bytes of the states.
TEST(MatchReport, ThePageCarriesTheFirstThousandTriplesOfAStateAndItsCount) {
  std::istringstream lines(fixture("recording.jsonl"));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json l = nlohmann::json::parse(line);
    if (l["type"] == "state" && l["index"] == 1) {
      l["triples"] = nlohmann::json::array();
      for (int i = 0; i < 2500; ++i) l["triples"].push_back({i, -i, 7});
      l["count"] = 2500;
      l["bytes"] = 124 + 12 * 2500;
    }
    text += l.dump() + "\n";
  }
  nlohmann::json data = match_report::page_data(read(text), {});
  auto state = [&](std::size_t i, const char* name) {
    return field_of(data, "state_columns", data["states"][i], name);
  };
  ASSERT_EQ(state(1, "index"), 1);
  EXPECT_EQ(state(1, "triples").size(), 1000u);
  EXPECT_EQ(state(1, "triples")[0], nlohmann::json::parse("[0,0,7]"));
  EXPECT_EQ(state(1, "triples")[999], nlohmann::json::parse("[999,-999,7]"));
  EXPECT_EQ(state(1, "count"), 2500);
  EXPECT_EQ(state(1, "bytes"), 30124);
  EXPECT_EQ(state(0, "count"), 0);
}

TEST(MatchReport, ThePageCarriesTheDataWhateverStringsTheTranscriptHolds) {
  transcript::match m = read(fixture("recording.jsonl"));
  m.header["player"] = "</script><!-- <script> http://x \xff";
  m.source = "a \"source\" with </ and //";
  std::string page = match_report::render_report(m, {});
  EXPECT_EQ(page.find("/*data*/"), std::string::npos);
  EXPECT_EQ(page.find("/*page.js*/"), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos);
  nlohmann::json expected = nlohmann::json::parse(
      match_report::page_data(m, {}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  EXPECT_EQ(data_in(page), expected);
}

}  // namespace
