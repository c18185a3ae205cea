// match-runner itself: rows of matches played at once, against the
// sparring server and against a server of the tests' own, on localhost 8888.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lib/equipment/network_namespace.h"
#include "lib/transcript/read.h"
#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/shell_words.h"
#include "tests/support/temp_path.h"

namespace {

using namespace std::chrono_literals;

// Runs match-runner with its error output joined to its ordinary output, so output() also holds
// the refusals that several tests compare whole.
class runner : public e2e::child_process {
 public:
  explicit runner(std::vector<std::string> args)
      : child_process(command(std::move(args)), e2e::output_to::pipe_with_errors) {}

 private:
  // Static because it is called while the base class is still being built. The program's path goes
  // first and the caller's arguments follow in their order.
  static std::vector<std::string> command(std::vector<std::string> args) {
    std::vector<std::string> c = {RUNNER_BINARY};
    c.insert(c.end(), args.begin(), args.end());
    return c;
  }
};

nlohmann::json json_file(const std::string& path) {
  // Parsing with exceptions turned off: text that is no JSON gives a discarded value instead of a
  // throw.
  return nlohmann::json::parse(file_text(path), nullptr, false);
}

// The states of a recording, as the bytes the server sent.
std::vector<std::string> recorded_states(const std::string& path) {
  std::vector<std::string> out;
  auto read = transcript::read_file(path);
  // An unreadable recording gives an empty list, not a failure. A caller that compares two
  // recordings must therefore also check the length, or two unreadable files would count as equal.
  if (!std::holds_alternative<transcript::match>(read)) return out;
  for (const nlohmann::json& l : std::get<transcript::match>(read).lines)
    if (l.value("type", "") == "state") out.push_back(l.value("bytes", nlohmann::json()).dump() +
                                                      l.value("triples", nlohmann::json()).dump());
  return out;
}

// Two decimals for each load figure, with the line's own newline at the end. One test searches for
// it anywhere in the output, another requires it as the last line.
const char* const MACHINE_LOAD = R"(machine load \d+\.\d\d \d+\.\d\d \d+\.\d\d \(1, 5, 15 min\) on \d+ cores\n)";

TEST(Runner, MatchesPlayedAtOnceAreTheMatchesPlayedOneAfterAnother) {
  // Three matches at once each need a network of their own, since the port is the same for all.
  // Where the machine refuses one, the test is skipped with the reason given.
  std::string why = equipment::own_network_refused();
  if (!why.empty()) GTEST_SKIP() << "no network namespace here: " << why;
  struct row {
    const char* jobs;
    std::string dir, json;
  } rows[] = {{"1", temp_path("row_one"), temp_path("row_one.json")},
              {"3", temp_path("row_three"), temp_path("row_three.json")}};
  for (row& r : rows) {
    SCOPED_TRACE(std::string("--jobs ") + r.jobs);
    // Clears what an earlier run may have left, so that the recordings compared below come from
    // this run.
    std::filesystem::remove_all(r.dir);
    runner run({"--agent", AGENT_BINARY, "--matches", "3", "--jobs", r.jobs, "--seed", "21",
                "--steps", "30", "--record", r.dir, "--summary-json", r.json});
    ASSERT_EQ(run.wait(60s), 0) << run.output();
    EXPECT_TRUE(std::regex_search(run.output(), std::regex(MACHINE_LOAD))) << run.output();
  }
  nlohmann::json one = json_file(rows[0].json), three = json_file(rows[1].json);
  // The sizes are asserted before the loop indexes entries 0 to 2 of both arrays.
  ASSERT_EQ(one["each"].size(), 3u);
  ASSERT_EQ(three["each"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("match " + std::to_string(i));
    // Only what the seed and the protocol settle is compared. Late steps and latencies depend on
    // the machine's timing and may differ between the two rows.
    for (const char* key : {"seed", "states_sent", "steps_answered", "violations", "kept_protocol"})
      EXPECT_EQ(one["each"][i][key], three["each"][i][key]) << key;
    // Match i plays seed 21 + i, so the files are seed-21.jsonl, seed-22.jsonl and seed-23.jsonl
    // in both directories.
    std::string seed = "/seed-" + std::to_string(21 + i) + ".jsonl";
    std::vector<std::string> states = recorded_states(rows[0].dir + seed);
    // Matches --steps 30, and keeps the next comparison from passing on two empty lists.
    EXPECT_EQ(states.size(), 30u);
    EXPECT_EQ(states, recorded_states(rows[1].dir + seed));
  }
  for (row& r : rows) {
    std::filesystem::remove_all(r.dir);
    std::filesystem::remove(r.json);
  }
}

// The scripted player on both sides of --compare: both recordings of every
// seed are kept, and no step differs between them. (Its steps are the
// states' values, out of range for the sparring server: the row exits 1.)
TEST(Runner, ComparesTwoAgentsOnTheSameSeeds) {
  const std::string dir = temp_path("compared");
  std::filesystem::remove_all(dir);
  runner run({"--agent", SCRIPTED_AGENT_BINARY, "--compare", SCRIPTED_AGENT_BINARY, "--matches", "2",
              "--seed", "21", "--steps", "20", "--record", dir});
  ASSERT_EQ(run.wait(60s), 1) << run.output();
  for (const char* line : {"\ncompared, seed 21: 0 of 20 steps differ, decision time B - A median ",
                           "\ncompared, seed 22: 0 of 20 steps differ, decision time B - A median ",
                           "\ncompared, all 2 seeds, each seed once (95 % intervals by bootstrap over "
                           "the seeds):\n  differing steps  mean 0.000 (95 % 0.000 to 0.000) a seed, "
                           "0 of 40 steps in all\n",
                           "\n  late steps       B - A mean +0.000 (95 % 0.000 to 0.000) a seed; B fewer "
                           "on 0, the same on 2, more on 0\n",
                           "\n  outcome          none: the server told no score of both matches of any "
                           "seed\n"})
    EXPECT_NE(run.output().find(line), std::string::npos) << line << run.output();
  for (const char* file : {"/seed-21.jsonl", "/seed-21-other.jsonl", "/seed-22-other.jsonl"})
    EXPECT_TRUE(std::filesystem::exists(dir + file)) << file;
  std::filesystem::remove_all(dir);
  runner refused({"--compare", SCRIPTED_AGENT_BINARY, "--matches", "2"});
  EXPECT_EQ(refused.wait(10s), 2);
  EXPECT_EQ(refused.output(), "match-runner: --compare needs --matches N and --record DIR: it keeps "
                              "both recordings of each seed (see --help)\n");
}

// The example player against the stock one on the made-up objective, which
// the stock player does thousands of points worse on: the sequential test
// on the outcome stops well before the 30 seeds allowed, decided against B
// (exit 3), and says so; a test without its margin is refused.
TEST(Runner, TheSequentialTestStopsOnceItKnowsBIsWorse) {
  const std::string dir = temp_path("sequential");
  std::filesystem::remove_all(dir);
  runner run({"--agent", EXAMPLE_AGENT_BINARY, "--compare", AGENT_BINARY, "--matches", "30",
              "--jobs", "4", "--seed", "7", "--steps", "30", "--record", dir, "--report", dir,
              "--objective", "toy", "--sequential", "outcome", "--margin", "5"});
  ASSERT_EQ(run.wait(100s), 3) << run.output();
  const std::string output = run.output();
  std::smatch taken;
  ASSERT_TRUE(std::regex_search(
      output, taken,
      std::regex("\nsequential test on outcome \\(gain: B's score less A's; margin 5, alpha "
                 "0.05, beta 0.05\\): decided against B after (\\d+) seeds, ratio -?\\d+\\.\\d{3} "
                 "\\(bounds -2.944 and 2.944\\)")))
      << run.output();
  EXPECT_LT(std::stoi(taken[1]), 30) << run.output();
  EXPECT_NE(run.output().find("\n  gain a seed: mean -"), std::string::npos) << run.output();
  // A seed begun is played to its pair; no seed after the decision's is begun.
  EXPECT_FALSE(std::filesystem::exists(dir + "/seed-36.jsonl")) << run.output();
  // The paired series beside the recordings, and its page beside the matches' pages.
  EXPECT_NE(file_text(dir + "/series.json").find("\"verdict\":\"decided against B\""), std::string::npos);
  EXPECT_NE(run.output().find("\nseries page: " + dir + "/series.html\n"), std::string::npos)
      << run.output();
  std::filesystem::remove_all(dir);
  runner refused({"--compare", AGENT_BINARY, "--matches", "20", "--record", dir, "--sequential",
                  "outcome"});
  EXPECT_EQ(refused.wait(10s), 2);
  EXPECT_EQ(refused.output(), "match-runner: --sequential: the margin must be a number above 0 "
                              "(--margin, --alpha, --beta, --matches) (see --help)\n");
}

// The tests' own server plays the scripted match, whose every tenth state
// the scripted player takes 80 ms over: late, unless a busy machine woke the
// loop so late that the answer was there by then. The figures are the
// recording's, whichever steps it says were late.
TEST(Runner, AServerOfOnesOwnIsJudgedByTheRecording) {
  std::string dir = temp_path("own_server_row"), json = temp_path("own_server.json");
  std::filesystem::remove_all(dir);
  runner run({"--server", OWN_SERVER_BINARY, "--agent", SCRIPTED_AGENT_BINARY, "--matches", "2",
              "--seed", "4", "--record", dir, "--report", dir, "--summary-json", json});
  ASSERT_EQ(run.wait(60s), 0) << run.output();
  const std::string figures =
      R"(: 30 states, \d+ late steps?( \(\d+ \w+(, \d+ \w+)*\))?, latency over 40 ms p50 -?\d+\.\d{3} p99 -?\d+\.\d{3}\n)";
  // The server takes no seed, and reports no outcome: both are said.
  const std::string no_outcome =
      "  no outcome: the server printed no outcome line and wrote no outcome file\n";
  std::regex expected("match-runner: warning: the server's command holds no \\{seed\\}, so its 2 "
                      "matches are one match played 2 times unless it takes the seed from "
                      "MATCH_RUNNER_SEED\n"
                      "(seed [45] \\(not given to the server\\)" + figures + no_outcome + "){2}" +
                      "all 2 matches: 60 states, \\d+ late steps?," +
                      R"( latency over 40 ms p50 -?\d+\.\d{3} p99 -?\d+\.\d{3}\n)"
                      "worst match: seed [45]\n"
                      "outcome: 0 of 2 matches scored; 2 missing, 0 malformed\n"
                      "result: every match ended with the server and the agent exiting 0\n"
                      "series page: " + dir + "/series.html\n" +
                      MACHINE_LOAD);
  EXPECT_TRUE(std::regex_match(run.output(), expected)) << run.output();
  nlohmann::json summary = json_file(json);
  ASSERT_EQ(summary["each"].size(), 2u) << summary;
  for (int i = 0; i < 2; ++i) {
    std::string seed = "seed-" + std::to_string(4 + i);
    SCOPED_TRACE(seed);
    const nlohmann::json& each = summary["each"][i];
    auto read = transcript::read_file(dir + "/" + seed + ".jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::match>(read));
    const transcript::match& m = std::get<transcript::match>(read);
    nlohmann::json late = nlohmann::json::array(), causes = nlohmann::json::array();
    for (const transcript::step_record& step : m.steps)
      if (step.late.value_or(false)) {
        late.push_back(step.index);
        causes.push_back(step.cause ? nlohmann::json(*step.cause) : nlohmann::json());
      }
    EXPECT_EQ(m.states.size(), 30u);
    EXPECT_EQ(each["states_sent"], 30);
    EXPECT_EQ(each["late_step_indexes"], late);
    EXPECT_EQ(each["late_step_causes"], causes);
    EXPECT_EQ(each["late_steps"], late.size());
    EXPECT_FALSE(each.contains("violations"));
    EXPECT_EQ(each["server_status"], 0);
    EXPECT_EQ(each["agent_status"], 0);
    // the recording's decision times, their 99th percentile
    EXPECT_TRUE(each["decision_ms_p99"].is_number()) << each;
    // Its page is its recording's: decision times, and each late step's cause.
    std::string page = file_text(dir + "/" + seed + ".html");
    EXPECT_NE(page.find("the decision's own time, as recorded"), std::string::npos);
    for (const nlohmann::json& cause : causes) {
      if (!cause.is_string()) continue;
      EXPECT_NE(page.find("\"" + cause.get<std::string>() + "\""), std::string::npos) << cause;
    }
  }
  std::filesystem::remove_all(dir);
  std::filesystem::remove(json);
}

TEST(Runner, AServerThatExitsAtOnceIsNamedAndTheRowGoesOn) {
  std::string server = std::string(OWN_SERVER_BINARY) + " --exit 3";
  runner run({"--server", server, "--agent", AGENT_BINARY, "--matches", "2", "--seed", "8"});
  EXPECT_EQ(run.wait(30s), 1);
  std::string named = ": the server (" + server +
                      ") exited with status 3 before it listened on 127.0.0.1:8888\n"
                      "  | own_server: leaving at once\n";
  EXPECT_NE(run.output().find("seed 8" + named + "seed 9" + named +
                              "not played: 2 of 2 matches, their server failed\n"),
            std::string::npos)
      << run.output();
}

TEST(Runner, WithoutNamespacesMatchesPlayOneAtATimeOnly) {
  runner refused({"--no-namespaces", "--jobs", "2", "--matches", "2", "--agent", AGENT_BINARY});
  EXPECT_EQ(refused.wait(10s), 2);
  EXPECT_EQ(refused.output(),
            "match-runner: --jobs 2 needs a network namespace for each match, and this machine "
            "allows none (told so by --no-namespaces); --jobs 1 plays them one after another\n");
  // The same switch with one job is accepted: matches played in turn can share the machine's own
  // network.
  runner plays({"--no-namespaces", "--jobs", "1", "--matches", "1", "--seed", "3", "--steps", "5",
                "--agent", AGENT_BINARY});
  EXPECT_EQ(plays.wait(30s), 0) << plays.output();
  EXPECT_EQ(plays.output().rfind("seed 3: 5 states, 0 late steps, 0 violations, ", 0), 0u)
      << plays.output();
}

// The text between `from` and the line's end less `drop` characters, in
// the runner's output: a command it suggests.
std::string suggested(const std::string& output, const std::string& from, std::size_t drop) {
  std::size_t at = output.find(from);
  if (at == std::string::npos) return "";
  at += from.size();
  std::size_t end = output.find('\n', at);
  return end == std::string::npos || end < at + drop ? "" : output.substr(at, end - at - drop);
}

// Each command match-runner suggests, for files whose names a shell would
// take for its own, reads back in a POSIX shell as the words it was made of,
// and nothing in it runs.
TEST(Runner, EachCommandItSuggestsIsReadBackAsItsWords) {
  std::string why = equipment::own_network_refused();
  if (!why.empty()) GTEST_SKIP() << "no network namespace here: " << why;
  const std::string folder = temp_path("suggested d;touch PWNED");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string recording = folder + "/a $(touch PWNED) b.jsonl";
  runner one({"--agent", SCRIPTED_AGENT_BINARY, "--steps", "5", "--record", recording});
  one.wait(60s);
  const std::string again = suggested(one.output(), "(play it through the player again: ", 1);
  EXPECT_EQ(shell_words_of(again, folder),
            (std::vector<std::string>{std::string(SCRIPTED_AGENT_BINARY) + "-replay", recording}))
      << one.output();
  const std::string row = folder + "/row";
  runner compared({"--agent", SCRIPTED_AGENT_BINARY, "--compare", SCRIPTED_AGENT_BINARY, "--matches",
                   "1", "--seed", "21", "--steps", "5", "--record", row});
  compared.wait(60s);
  const std::string both = suggested(compared.output(), "\n(", std::string(" tells one seed in full)").size());
  EXPECT_EQ(shell_words_of(both, folder),
            (std::vector<std::string>{"match-compare", row + "/seed-21.jsonl", row + "/seed-21-other.jsonl"}))
      << compared.output();
  EXPECT_FALSE(std::filesystem::exists(folder + "/PWNED")) << "nothing in them runs";
  std::filesystem::remove_all(folder);
}

// A copy of match-runner with nothing beside it.
TEST(Runner, AMissingToolIsNamedWithTheTargetThatBuildsIt) {
  std::filesystem::path alone = temp_path("runner_alone");
  // copy_file fails when its target exists, so a copy left by an earlier run has to go first.
  std::filesystem::remove_all(alone);
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(RUNNER_BINARY, alone / "match-runner");
  // Uses child_process directly, since the runner class starts RUNNER_BINARY and here the copy
  // must run. No --server is given, so it looks for sparring-server in its own directory.
  e2e::child_process run((alone / "match-runner").string(), {"--agent", AGENT_BINARY},
                         e2e::output_to::pipe_with_errors);
  EXPECT_EQ(run.wait(10s), 2);
  EXPECT_EQ(run.output(),
            "match-runner: no sparring-server beside match-runner (the target "
            "step_agent_sparring_server builds it)\n");
  std::filesystem::remove_all(alone);
}

}  // namespace
