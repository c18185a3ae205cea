// match-compare as a user runs it: on recordings written here, and on the
// scripted player's replays of them (agent_scripted takes primary_record[0]
// ms on a state and answers (primary_record[1], primary_record[2])).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"

namespace {

struct ran {
  // The exit code, or -1 when the shell did not exit normally, which matches none of the statuses
  // the tests expect.
  int status;
  std::string out, err;
};

// Sends each stream to a file of its own and reads both back once the program has ended. args
// reaches the shell as it is, so paths in it need quotes.
ran run(const std::string& program, const std::string& args) {
  const std::string out = temp_path("compare_out"), err = temp_path("compare_err");
  std::string command = std::string(E2E_AGENT_LAUNCHER) + " " + program + " " + args + " >'" +
                        out + "' 2>'" + err + "'";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(out), file_text(err)};
}

ran compare(const std::string& args) { return run(MATCH_COMPARE_BINARY, args); }

void write(const std::string& path, const std::string& text) {
  // The unnamed stream closes at the end of this statement, so the file is whole before a program
  // reads it. Binary mode keeps line ends as written.
  std::ofstream(path, std::ios::binary) << text;
}

// One state of a recording written here: what the scripted player answers
// on it, what the recording says went out, and the decision's time.
struct recorded_state {
  // The scripted answer and the recorded step agree by default, so a replay differs from its
  // recording only where a test changes one of the pairs.
  int answer0 = 1, answer1 = 0;
  int step0 = 1, step1 = 0;
  double decision_ms = 1.0;
  bool late = false;
  const char* digest = nullptr;  // the state line's, when given
  int triples = 0;               // the state's size
};

// Gives a JSON array of rows: zeros(2, 3) is [[0,0,0],[0,0,0]], and zeros(0, 3) is [], which is
// how a state with no triples is written.
std::string zeros(int rows, int columns) {
  std::string text = "[";
  for (int r = 0; r < rows; ++r) {
    text += r ? ",[" : "[";
    for (int c = 0; c < columns; ++c) text += c ? ",0" : "0";
    text += "]";
  }
  return text + "]";
}

std::string recording(const std::vector<recorded_state>& states) {
  // The 2184 bytes of the grids are two grids of 16 x 17 four-byte integers, 2176, plus 8 for
  // status and extra.
  std::string text =
      "{\"type\":\"match\",\"format\":1,\"source\":\"recorder\",\"player\":\"scripted\","
      "\"started\":\"2026-12-19T08:00:00Z\"}\n"
      "{\"ms\":0.05,\"from\":\"agent\",\"type\":\"greeting\",\"value\":2}\n"
      "{\"ms\":0.2,\"from\":\"server\",\"type\":\"grids\",\"status\":1,\"extra\":0,\"grid_a\":" +
      zeros(16, 17) + ",\"grid_b\":" + zeros(17, 16) + ",\"bytes\":2184}\n" +
      "{\"ms\":0.7,\"from\":\"agent\",\"type\":\"acknowledgement\",\"value\":1}\n";
  // Holds only the parts of bounded length. The triples are appended to text directly, because
  // 1600 of them take 12801 characters as zeros() writes them.
  char line[512];
  for (std::size_t i = 0; i < states.size(); ++i) {
    const recorded_state& s = states[i];
    // State i goes out at 50 * i + 1.5 ms and its step comes 40 ms later, whatever decision_ms
    // says: 101.5 and 141.5 for state 2. The 0 that opens primary_record lets the scripted player
    // answer without a delay.
    std::snprintf(line, sizeof line,
                  "{\"ms\":%zu.5,\"from\":\"server\",\"type\":\"state\",\"index\":%zu,\"status\":1,"
                  "\"extra\":0,\"primary_record\":[0,%d,%d,0,0],\"secondary_records\":%s,"
                  "\"pairs\":%s,\"count\":%d,\"triples\":",
                  i * 50 + 1, i, s.answer0, s.answer1, zeros(3, 5).c_str(), zeros(4, 2).c_str(),
                  s.triples);
    text += line + zeros(s.triples, 3);
    // 124 bytes are the 31 four-byte integers of a state without triples: status, extra, 5, 15 and
    // 8 values, and count. Each triple adds 12, so 1600 triples give 19324. With no digest the
    // three pieces are empty and the key is left out.
    std::snprintf(line, sizeof line, ",\"bytes\":%d%s%s%s}\n", 124 + 12 * s.triples,
                  s.digest ? ",\"digest\":\"" : "", s.digest ? s.digest : "",
                  s.digest ? "\"" : "");
    text += line;
    std::snprintf(line, sizeof line,
                  "{\"ms\":%zu.5,\"from\":\"agent\",\"type\":\"step\",\"index\":%zu,"
                  "\"step\":[%d,%d],\"decision_ms\":%.3f,\"late\":%s}\n",
                  i * 50 + 41, i, s.step0, s.step1, s.decision_ms, s.late ? "true" : "false");
    text += line;
  }
  return text;
}

// Twelve states the scripted player answers (1, 0) on, each its own time.
std::vector<recorded_state> twelve() {
  std::vector<recorded_state> states(12);
  // Quarters of a millisecond print exactly with three decimals: state 2 has 2.500, state 3 has
  // 2.750. Two tests below find step lines by that text, so a change here must reach them too.
  for (std::size_t i = 0; i < states.size(); ++i) states[i].decision_ms = 2.0 + 0.25 * double(i);
  return states;
}

nlohmann::json json_of(const std::string& path) { return nlohmann::json::parse(file_text(path)); }

std::vector<int> indexes_of(const nlohmann::json& list) {
  std::vector<int> out;
  for (const nlohmann::json& d : list) out.push_back(d["index"].get<int>());
  return out;
}

class MatchCompare : public testing::Test {
 protected:
  std::string a = temp_path("a.jsonl"), b = temp_path("b.jsonl"), c = temp_path("c.jsonl"),
              json = temp_path("compare.json");
};

TEST_F(MatchCompare, ListsExactlyTheStatesWhereTwoPlayersStepsDiffer) {
  // The recording's player went another way on states 3, 7 and 11: the
  // scripted player's replay of it differs there and nowhere else.
  std::vector<recorded_state> states = twelve();
  // answer0 and answer1 stay (1, 0), so the recording says (2, 1) went out on these states while
  // the scripted player answers (1, 0) again.
  for (int i : {3, 7, 11}) states[std::size_t(i)].step0 = 2, states[std::size_t(i)].step1 = 1;
  write(a, recording(states));
  const std::string replayed = temp_path("replayed.json");
  ASSERT_EQ(run(SCRIPTED_REPLAY_BINARY, "'" + a + "' --json '" + replayed + "'").status, 0);
  ran r = compare("'" + a + "' '" + replayed + "' --json '" + json + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  differing steps  3 of 12\n"
                       "                   states (A -> B) 3 (2,1 -> 1,0), 7 (2,1 -> 1,0), "
                       "11 (2,1 -> 1,0)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  noise            cannot tell noise from change"), std::string::npos);
  nlohmann::json j = json_of(json);
  EXPECT_EQ(indexes_of(j["differing_states"]), (std::vector<int>{3, 7, 11}));
  EXPECT_EQ(j["differing_states"][0]["a"], nlohmann::json::parse("[2,1]"));
  EXPECT_EQ(j["differing_states"][0]["b"], nlohmann::json::parse("[1,0]"));
  EXPECT_EQ(j["noise_known"], false);
}

TEST_F(MatchCompare, ADeterministicPlayerAgainstItselfDiffersNowhere) {
  write(a, recording(twelve()));
  const std::string first = temp_path("first.json"), second = temp_path("second.json");
  ASSERT_EQ(run(SCRIPTED_REPLAY_BINARY, "'" + a + "' --json '" + first + "'").status, 0);
  ASSERT_EQ(run(SCRIPTED_REPLAY_BINARY, "'" + a + "' --json '" + second + "' --repeat 3").status, 0);
  ran r = compare("'" + first + "' '" + second + "' --max-differing 0 --json '" + json + "'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  differing steps  0 of 12"), std::string::npos) << r.out;
  EXPECT_EQ(json_of(json)["differing"], 0);
}

TEST_F(MatchCompare, CountsTheStatesWhereTheBaselineDiffersFromAAsUnstable) {
  std::vector<recorded_state> a_states = twelve(), b_states = twelve(), c_states = twelve();
  // B leaves A on 3, 7 and 11, C leaves A on 4 and 7. State 7 is in both lists and is the one
  // unstable difference; 3 and 11 are the stable ones; 4 is unstable but no difference, since A
  // and B agree there.
  for (int i : {3, 7, 11}) b_states[std::size_t(i)].step0 = 3;
  for (int i : {4, 7}) c_states[std::size_t(i)].step1 = 1;
  write(a, recording(a_states));
  write(b, recording(b_states));
  write(c, recording(c_states));
  ran r = compare("'" + a + "' '" + b + "' --baseline '" + c + "' --json '" + json + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  nlohmann::json j = json_of(json);
  EXPECT_EQ(j["unstable"], nlohmann::json::parse("[4,7]"));
  EXPECT_EQ(j["differing_stable"], 2);
  EXPECT_EQ(j["differing_unstable"], 1);
  EXPECT_NE(r.out.find("  differing steps  3 of 12: 2 on stable states, 1 on unstable\n"
                       "                   states (A -> B)\n"
                       "                   stable   3 (1,0 -> 3,0), 11 (1,0 -> 3,0)\n"
                       "                   unstable 7 (1,0 -> 3,0)\n"),
            std::string::npos)
      << r.out;
  // only stable states count against --max-differing
  EXPECT_EQ(compare("'" + a + "' '" + b + "' --baseline '" + c + "' --max-differing 2").status, 0);
  // The limit is inclusive: two stable differences pass with 2 and fail with 1. Counting state 7
  // too would make three and fail the call with 2.
  EXPECT_EQ(compare("'" + a + "' '" + b + "' --baseline '" + c + "' --max-differing 1").status, 1);
}

TEST_F(MatchCompare, APlayerFiveMsSlowerIsCaughtByItsInterval) {
  std::vector<recorded_state> a_states(200), b_states;
  std::uint32_t x = 7;
  for (recorded_state& s : a_states) {
    x = x * 1103515245u + 12345u;
    // The shift binds before the mask, so this takes ten bits, 0 to 1023, and adds 0 to 10.23 ms
    // in hundredths, which the recording's three decimals keep unchanged.
    s.decision_ms = 10 + double(x >> 16 & 0x3ff) / 100.0;  // 10 to 20 ms, scattered
  }
  b_states = a_states;
  // One shift for every state: the scatter is the same in both runs and cancels, so the interval
  // has no width and prints as 5.000 to 5.000.
  for (recorded_state& s : b_states) s.decision_ms += 5;
  write(a, recording(a_states));
  write(b, recording(b_states));
  ran r = compare("'" + a + "' '" + b + "' --json '" + json + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json median = json_of(json)["decision_ms"]["b_less_a"]["median"];
  EXPECT_LE(median["low"].get<double>(), 5.0);
  EXPECT_GE(median["high"].get<double>(), 5.0);
  EXPECT_NE(r.out.find("B - A  median +5.000 ms (95 % 5.000 to 5.000)"), std::string::npos) << r.out;
  // Status 1 means that the runs were compared and a limit was passed; input that is refused gives
  // 2.
  ran slower = compare("'" + a + "' '" + b + "' --max-slower-ms 2");
  EXPECT_EQ(slower.status, 1);
  EXPECT_NE(slower.out.find("\nresult: B's median decision time is 5.000 ms slower (at least "
                            "5.000), over --max-slower-ms 2\n"),
            std::string::npos)
      << slower.out;
  EXPECT_EQ(compare("'" + a + "' '" + b + "' --max-slower-ms 6").status, 0);
  // the same runs give the same figures, run after run
  EXPECT_EQ(compare("'" + a + "' '" + b + "'").out, r.out);
}

// 200 states whose times are scattered between 10 and 20 ms.
std::vector<recorded_state> scattered(std::size_t n) {
  std::vector<recorded_state> states(n);
  // The fixed seed gives the same times in each test. The figures expected below, such as a p99
  // shift of 2.280 ms, rest on them.
  std::uint32_t x = 7;
  for (recorded_state& s : states) {
    x = x * 1103515245u + 12345u;
    s.decision_ms = 10 + double(x >> 16 & 0x3ff) / 100.0;
  }
  return states;
}

// A and B are one player, B's run 0.1 ms slower on every state, as a run
// on a busier machine is: within the run's states that is no accident,
// and --max-slower-ms 0.05 fails B. The baseline C, A's player once more,
// shifted as much, shows that runs differ so: the interval across runs
// holds 0.1 ms, and the gate passes. A B 3 ms slower fails it still.
TEST_F(MatchCompare, ABaselineGivesTheTimeIntervalsThatHoldAcrossRuns) {
  std::vector<recorded_state> a_states = scattered(200), b_states = a_states, c_states = a_states;
  for (recorded_state& s : b_states) s.decision_ms += 0.1;
  for (recorded_state& s : c_states) s.decision_ms -= 0.1;
  write(a, recording(a_states));
  write(b, recording(b_states));
  write(c, recording(c_states));
  EXPECT_EQ(compare("'" + a + "' '" + b + "' --max-slower-ms 0.05").status, 1);
  // The limit is held against the low end of the interval, not the median: +0.100 is over 0.05,
  // but -1.171 is not, so B passes once the baseline is given.
  ran r = compare("'" + a + "' '" + b + "' --baseline '" + c + "' --max-slower-ms 0.05 --json '" +
                  json + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  // The interval reaches 1.271 ms to each side of +0.100, which is 12.71 times the 0.1 ms between
  // C and A. That is the factor of Student's t for 95 % with one degree of freedom.
  EXPECT_NE(r.out.find("\n                   across runs: C - A median -0.100 ms, p99 -0.100 ms, "
                       "so B - A median +0.100 ms (95 % -1.171 to 1.371), p99 +0.100 ms (95 % "
                       "-1.171 to 1.371)\n"),
            std::string::npos)
      << r.out;
  nlohmann::json across = json_of(json)["decision_ms"]["across_runs"]["median"];
  EXPECT_NEAR(across["low"].get<double>(), -1.171, 1e-9);
  // Brings B to 3.0 ms over A. The interval keeps its half-width, as C has not changed: 3.000 -
  // 1.271 = 1.729, which is over 0.05, so the baseline does not hide a real change.
  for (recorded_state& s : b_states) s.decision_ms += 2.9;
  write(b, recording(b_states));
  ran slower = compare("'" + a + "' '" + b + "' --baseline '" + c + "' --max-slower-ms 0.05");
  EXPECT_EQ(slower.status, 1) << slower.out;
  EXPECT_NE(slower.out.find("\nresult: B's median decision time is 3.000 ms slower (at least "
                            "1.729, across runs), over --max-slower-ms 0.05\n"),
            std::string::npos)
      << slower.out;
}

// B 3.4 ms slower on the 40 states of 1500 triples or more, and as fast
// elsewhere: the median over all states moves 0.71 ms and passes
// --max-slower-ms 1, the band shows the change, and --by-size fails B on
// it; the p99 over all states (+2.280 ms, at least 0.630) fails
// --max-slower-p99-ms 0.5.
TEST_F(MatchCompare, ATimeSpentOnlyOnBigStatesShowsInItsBand) {
  std::vector<recorded_state> a_states = scattered(200);
  // Every fifth state is big: 40 of 200 with 1600 triples, 160 with 20. The sizes lie well inside
  // the two bands expected below, away from their edges.
  for (std::size_t i = 0; i < a_states.size(); ++i) a_states[i].triples = i % 5 == 0 ? 1600 : 20;
  std::vector<recorded_state> b_states = a_states;
  // 160 of the 200 pairs then differ by 0, so a median of the differences state by state would be
  // 0. The 0.71 ms named above is the difference between the two runs' own medians.
  for (recorded_state& s : b_states)
    if (s.triples == 1600) s.decision_ms += 3.4;
  write(a, recording(a_states));
  write(b, recording(b_states));
  ran r = compare("'" + a + "' '" + b + "' --max-slower-ms 1");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* line : {"\n  by size          0 to 99 triples, 160 states\n",
                           "\n                   1500 or more triples, 40 states\n"
                           "                     decision A p99 "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_NE(r.out.find("B - A median +3.400 ms (95 % 3.400 to 3.400)"), std::string::npos) << r.out;
  // With --by-size the same 1 ms limit is held against the band as well, and the message names the
  // band that passed it.
  ran by_size = compare("'" + a + "' '" + b + "' --max-slower-ms 1 --by-size");
  EXPECT_EQ(by_size.status, 1) << by_size.out;
  EXPECT_NE(by_size.out.find("\nresult: B's median decision time on states of 1500 or more "
                             "triples is 3.400 ms slower (at least 3.400), over --max-slower-ms 1\n"),
            std::string::npos)
      << by_size.out;
  ran tail = compare("'" + a + "' '" + b + "' --max-slower-p99-ms 0.5");
  EXPECT_EQ(tail.status, 1);
  EXPECT_NE(tail.out.find("\nresult: B's p99 decision time is 2.280 ms slower (at least 0.630), "
                          "over --max-slower-p99-ms 0.5\n"),
            std::string::npos)
      << tail.out;
}

// The machine's load as the recorder writes it, on the first line and on
// the agent's last.
std::string under_load(std::string text, const char* start, const char* end) {
  // The first "started" is the match line's, so the load lands in the first line. start and end
  // are JSON texts and go in unquoted.
  text.insert(text.find("\"started\""), std::string("\"machine\":") + start + ",");
  // 700.5 ms comes after the last of twelve steps, at 591.5 ms, and fits recordings of up to 14
  // states; from 15 on, a state would carry a later time than this close.
  return text + "{\"ms\":700.5,\"from\":\"agent\",\"type\":\"close\",\"how\":\"at exit\","
                "\"machine\":" + end + "}\n";
}

// One run alone (load 1.5 on 15 cores), the other among many (15 to 16.5):
// compared all the same, and one line says the times measure the machine
// too. Two runs under about one load get no such line.
TEST_F(MatchCompare, RunsUnderClearlyDifferentLoadsAreComparedAndSaidToBe) {
  const char* quiet = R"({"load":[1.5,1.2,1.0],"cores":15})";
  write(a, under_load(recording(twelve()), quiet, quiet));
  write(b, under_load(recording(twelve()), R"({"load":[15,10,5],"cores":15})",
                      R"({"load":[16.5,11,6],"cores":15})"));
  // C starts at 1.8 and ends at 1.5. The summary gives start and end in that order, 1.80 to 1.50,
  // and not the lower first.
  write(c, under_load(recording(twelve()), R"({"load":[1.8,1.2,1.0],"cores":15})", quiet));
  ran r = compare("'" + a + "' '" + b + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  machine          load (1 min, on 15 cores) A 1.50 to 1.50, B 15.00 to "
                       "16.50\n"
                       "                   runs under clearly different loads: the time "
                       "differences are partly the machine's\n"),
            std::string::npos)
      << r.out;
  ran same = compare("'" + a + "' '" + c + "'");
  EXPECT_NE(same.out.find("\n  machine          load (1 min, on 15 cores) A 1.50 to 1.50, B 1.80 to "
                          "1.50\n"),
            std::string::npos)
      << same.out;
  EXPECT_EQ(same.out.find("clearly different loads"), std::string::npos) << same.out;
}

TEST_F(MatchCompare, TakesADecisionLineIntoTheStepThatWentOutBeforeIt) {
  // An offer went out for state 2 at the deadline; the decision's time, its
  // offers and notes came in a line of their own after the next state.
  std::string text = recording(twelve());
  // Must match what recording() writes for state 2 to the letter, 2.0 + 2 * 0.25 = 2.500 included.
  // Otherwise find gives npos and replace throws std::out_of_range.
  const std::string step2 = "\"index\":2,\"step\":[1,0],\"decision_ms\":2.500,\"late\":false}";
  text.replace(text.find(step2), step2.size(),
               "\"index\":2,\"step\":[1,0],\"late\":false,\"sent\":\"offer\"}");
  const std::string step3 = "\"index\":3,\"step\":[1,0],\"decision_ms\":2.750,\"late\":false}\n";
  // step3 ends with the line end, so the new text is a line of its own, and it has to be joined to
  // state 2 by its index.
  text.insert(text.find(step3) + step3.size(),
              "{\"ms\":190.0,\"from\":\"agent\",\"type\":\"decision\",\"index\":2,"
              "\"decision_ms\":47.5,\"offers\":4,\"notes\":{\"depth\":6}}\n");
  write(a, text);
  write(b, recording(twelve()));
  ran r = compare("'" + a + "' '" + b + "' --json '" + json + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  nlohmann::json j = json_of(json);
  EXPECT_EQ(j["offers"]["a"]["sent_as_offer"], 1);
  EXPECT_EQ(j["offers"]["a"]["made"], 4);
  // The other eleven times end at 4.75 ms, so a p99 of 47.5 shows that the decision line's time
  // was counted for state 2.
  EXPECT_EQ(j["decision_ms"]["a"]["p99"], 47.5);
  EXPECT_EQ(j["notes"][0]["name"], "depth");
}

// A note is told as the shortest text that reads back as it: two notes one
// double apart show as two numbers, and one written 725.207573 as that.
TEST_F(MatchCompare, TellsANoteAsTheShortestTextThatReadsBackAsIt) {
  const std::string step2 = "\"index\":2,\"step\":[1,0],\"decision_ms\":2.500,\"late\":false}";
  // Pointers to the fixture's paths let one loop write both runs. The notes differ by 4e-13, which
  // would vanish in a figure printed with twelve decimals.
  for (auto [path, note] : {std::pair{&a, "725.207573"}, std::pair{&b, "725.2075730000004"}}) {
    std::string text = recording(twelve());
    text.replace(text.find(step2), step2.size(),
                 "\"index\":2,\"step\":[1,0],\"decision_ms\":2.500,\"late\":false,"
                 "\"notes\":{\"gain\":" + std::string(note) + "}}");
    write(*path, text);
  }
  ran r = compare("'" + a + "' '" + b + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // One state holds the note, so mean and median are both the note itself and no averaging can
  // blur its last digits.
  EXPECT_NE(r.out.find("  notes            gain: A mean 725.207573 median 725.207573 (1 state), B "
                       "mean 725.2075730000004 median 725.2075730000004 (1 state)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 (725.207573 to 725.2075730000004)"), std::string::npos) << r.out;
}

TEST_F(MatchCompare, RefusesRunsOfDifferentStatesNamingTheFirst) {
  std::vector<recorded_state> a_states = twelve(), b_states = twelve();
  const char* digests[] = {"00000000000000a0", "00000000000000a1", "00000000000000a2"};
  for (std::size_t i = 0; i < a_states.size(); ++i) {
    // Three digests repeat over twelve states, so the runs must be matched by index. State 5 gets
    // the third, as 5 % 3 = 2, the one the message names.
    a_states[i].digest = b_states[i].digest = digests[i % 3];
  }
  b_states[5].digest = "00000000000000ff";
  // A second difference, at state 9, checks that the message stops at the first.
  b_states[9].digest = "00000000000000ff";
  write(a, recording(a_states));
  write(b, recording(b_states));
  ran r = compare("'" + a + "' '" + b + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "match-compare: " + a + " and " + b +
                       " are runs of different states: state 5 differs (digest 00000000000000a2 "
                       "against 00000000000000ff)\n");
}

TEST_F(MatchCompare, ComparesRunsOfDifferentLengthsOverTheStatesBothHold) {
  std::vector<recorded_state> longer = twelve(), shorter = twelve();
  // Cuts B to states 0 to 7. The four states A alone holds are left out, neither counted as
  // differences nor a reason to refuse.
  shorter.resize(8);
  write(a, recording(longer));
  write(b, recording(shorter));
  ran r = compare("'" + a + "' '" + b + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  states           8 states compared, those both hold (A holds 12, B 8)\n"
                       "                   not checked to be the same states: no state digests "
                       "(written before they were) in\n"),
            std::string::npos)
      << r.out;
}

TEST_F(MatchCompare, RefusesBadInputWithOneLineAndStatusTwo) {
  write(a, recording(twelve()));
  const std::string broken = temp_path("broken.jsonl"), empty = temp_path("empty.jsonl"),
                    bad_replay = temp_path("bad_replay.json"), no_states = temp_path("none.jsonl");
  std::string text = recording(twelve());
  write(broken, text.substr(0, text.find("\"step\":[1,0]")) + "\"step\":[1]}\n");
  write(empty, "");
  write(bad_replay, "{\"transcript\":\"a.jsonl\",\"states\":[{\"index\":0,\"step\":\"up\"}]}\n");
  write(no_states, recording({}));
  // Two replays of one recording over states that do not meet: 0 to 7, 10 to 19.
  const std::string first = temp_path("first.json"), later = temp_path("later.json");
  // Writes a small replay: the transcript's name, then an index and a step for each state, both
  // ends included, so replay_of(0, 7) holds eight.
  auto replay_of = [](int from, int to) {
    std::string states;
    for (int i = from; i <= to; ++i)
      states += std::string(states.empty() ? "" : ",") + "{\"index\":" + std::to_string(i) +
                ",\"step\":[1,0]}";
    return "{\"transcript\":\"a.jsonl\",\"states\":[" + states + "]}\n";
  };
  write(first, replay_of(0, 7));
  write(later, replay_of(10, 19));
  // Each case gives the arguments and the whole of standard error. Later cases read a again after
  // the one that names it for --json, so a refusal that came only after writing would break them.
  struct bad_case {
    std::string args, error;
  } cases[] = {
      {"'" + a + "'", "match-compare: takes two runs, A and B (see --help)\n"},
      {"'" + a + "' '" + a + "' --bogus", "match-compare: unknown option --bogus (see --help)\n"},
      {"'" + a + "' '" + a + "' --max-late -1",
       "match-compare: --max-late takes a count, 0 or more (see --help)\n"},
      {"'" + a + "' '" + a + "' --max-slower-ms soon",
       "match-compare: --max-slower-ms takes milliseconds from 0 to 60000 (see --help)\n"},
      {"'" + a + "' '" + a + "' --max-slower-ms 60001",
       "match-compare: --max-slower-ms takes milliseconds from 0 to 60000 (see --help)\n"},
      {"'" + first + "' '" + later + "' --max-differing 0 --max-late 0",
       "match-compare: run A (states 0 to 7) and run B (states 10 to 19) hold no state in common\n"},
      {"'" + a + "' '" + a + "' --json '" + a + "'",
       "match-compare: cannot write " + a + ": it is run A\n"},
      {"'" + a + "' '" + a + "' --json '" + json + "' --report '" + json + "'",
       "match-compare: cannot write " + json + " for --report: --json writes it\n"},
      {"'" + a + "' '" + a + "' --report /nonexistent/page.html",
       "match-compare: cannot write /nonexistent/page.html: No such file or directory\n"},
      {"'" + a + "' /nonexistent.jsonl",
       "/nonexistent.jsonl: cannot read: No such file or directory\n"},
      {"'" + a + "' '" + broken + "'", broken + ":6: \"step\" is not 2 integers\n"},
      {"'" + empty + "' '" + a + "'", empty + ":1: empty: no match line\n"},
      {"'" + a + "' '" + bad_replay + "'",
       bad_replay + ": \"states\"[0]: \"step\" is not 2 integers\n"},
      {"'" + no_states + "' '" + a + "'", no_states + ": no state to compare\n"},
  };
  // Inside the loop c is the case and hides the fixture's path of the same name.
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.args);
    ran r = compare(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

// A summary that does not reach standard output (a full device) fails the
// run, with one line; its outputs keep what they had.
TEST_F(MatchCompare, AStandardOutputThatFailsIsAFailedRun) {
  write(a, recording(twelve()));
  const std::string err = temp_path("full_err");
  // /dev/full can be opened but fails each write for lack of space, so both programs have to
  // notice it when their buffered output is flushed at the latest.
  struct full_case {
    const char* program;
    std::string args, error;
  } cases[] = {
      {MATCH_COMPARE_BINARY, "'" + a + "' '" + a + "'",
       "match-compare: standard output: No space left on device\n"},
      {SCRIPTED_REPLAY_BINARY, "'" + a + "'",
       "agent_scripted-replay: standard output: No space left on device\n"},
  };
  for (const full_case& c : cases) {
    SCOPED_TRACE(c.program);
    // run() cannot serve here, since it sends standard output to a file of its own. Standard error
    // still goes to a file, where the message is read.
    std::string command = std::string(E2E_AGENT_LAUNCHER) + " " + c.program + " " + c.args +
                          " >/dev/full 2>'" + err + "'";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_EQ(file_text(err), c.error);
  }
}

// A run whose states hold notes puts them aside in TMPDIR; where no file
// can be made there, the run is refused in one line, and a run with nothing
// to put aside is compared all the same.
TEST_F(MatchCompare, AnAsideThatCannotBeMadeIsARefusal) {
  write(a, recording(twelve()));
  const std::string noted = temp_path("noted.json"), err = temp_path("aside_err");
  // The note under per_state is what makes the comparison need TMPDIR; the second case has no
  // notes and passes under the same setting.
  write(noted,
        "{\"transcript\":\"a.jsonl\",\"states\":[{\"index\":0,\"step\":[1,0]}],"
        "\"per_state\":[{\"index\":0,\"notes\":{\"depth\":3}}]}\n");
  struct aside_case {
    std::string args, error;
    int status;
  } cases[] = {
      {"'" + a + "' '" + noted + "'",
       noted + ": cannot put states aside: cannot make a temporary file in /nonexistent: No "
               "such file or directory\n",
       2},
      {"'" + a + "' '" + a + "'", "", 0},
  };
  for (const aside_case& c : cases) {
    SCOPED_TRACE(c.args);
    // The assignment stands before the command, so TMPDIR changes for this one command and not for
    // the test itself.
    std::string command = std::string("TMPDIR=/nonexistent ") + E2E_AGENT_LAUNCHER + " " +
                          MATCH_COMPARE_BINARY + " " + c.args + " >/dev/null 2>'" + err + "'";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
    EXPECT_EQ(file_text(err), c.error);
  }
}

}  // namespace
