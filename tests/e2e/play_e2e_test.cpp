// tools/play.sh as a player runs it: the real script, this build's sparring
// server and the stock agent with its recorder and replay (--built, so that
// the script builds nothing), on localhost 8888.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lib/transcript/read.h"
#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"

namespace {

using namespace std::chrono_literals;

// The script itself, with its standard error in what it printed; with this
// build's programs unless it is another copy of the script.
class play_sh : public e2e::child_process {
 public:
  explicit play_sh(std::vector<std::string> args, const std::string& script = PLAY_SCRIPT)
      : child_process(command(script, std::move(args)), e2e::output_to::pipe_with_errors) {}

 private:
  static std::vector<std::string> command(const std::string& script,
                                          std::vector<std::string> args) {
    std::vector<std::string> c = {"bash", script};
    if (script == PLAY_SCRIPT) c.insert(c.end(), {"--built", BUILD_DIR, "--agent", AGENT_BINARY});
    c.insert(c.end(), args.begin(), args.end());
    return c;
  }
};

// A recorded match names its late steps with their causes; all of them
// together do not.
const std::string FIGURES =
    R"(, 0 violations, latency over 40 ms p50 -?\d+\.\d{3} p99 -?\d+\.\d{3}\n)";
const std::string MATCH_FIGURES = R"(, \d+ late steps?( \([^)]+\))?)" + FIGURES;
const std::string ALL_FIGURES = R"(, \d+ late steps?)" + FIGURES;

TEST(Play, ThreeMatchesOneLineEachThenAllTogetherWithARecordingEach) {
  std::string dir = temp_path("play_recordings");
  std::string json = temp_path("play_summary.json");
  std::filesystem::remove_all(dir);
  play_sh play({"--matches", "3", "--seed", "5", "--steps", "20", "--record", dir,
                "--summary-json", json});
  ASSERT_EQ(play.wait(60s), 0) << play.output();
  std::regex expected("seed 5: 20 states" + MATCH_FIGURES + "seed 6: 20 states" + MATCH_FIGURES +
                      "seed 7: 20 states" + MATCH_FIGURES + "all 3 matches: 60 states" +
                      ALL_FIGURES +
                      "worst match: seed [567]\n"
                      "result: every match kept to the protocol\n"
                      R"(machine load \d+\.\d\d \d+\.\d\d \d+\.\d\d \(1, 5, 15 min\) on \d+ cores\n)");
  EXPECT_TRUE(std::regex_match(play.output(), expected)) << play.output();

  for (int seed : {5, 6, 7}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto read = transcript::read_file(dir + "/seed-" + std::to_string(seed) + ".jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::match>(read))
        << transcript::describe(std::get<transcript::read_error>(read));
    const transcript::match& m = std::get<transcript::match>(read);
    EXPECT_EQ(m.source, "recorder");
    EXPECT_EQ(m.header["seed"], seed);
    EXPECT_EQ(m.header["options"]["steps"], 20);
    EXPECT_EQ(m.states.size(), 20u);
    EXPECT_EQ(m.steps.size(), 20u);
  }
  nlohmann::json summary = nlohmann::json::parse(file_text(json), nullptr, false);
  ASSERT_TRUE(summary.is_object()) << file_text(json);
  EXPECT_EQ(summary["matches"], 3);
  EXPECT_EQ(summary["states_sent"], 60);
  EXPECT_EQ(summary["broke_protocol"], 0);
  ASSERT_EQ(summary["each"].size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(summary["each"][i]["seed"], 5 + i);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(json);
}

// Had play.sh waited for the server, the server would have said after its
// 2 s that no agent connected.
TEST(Play, AnAgentThatExitsAtOnceIsNamedAndTheServerStopped) {
  play_sh play({"--agent", REPLAY_BINARY, "--steps", "5", "--accept-timeout", "2"});
  EXPECT_EQ(play.wait(20s), 1);
  EXPECT_EQ(play.output(),
            "match-runner: the agent exited with status 2 before it connected; the server is stopped\n"
            "  | agent_stock-replay: names no transcript (see --help)\n");
}

// Its page is the recording's, with the player's own decision times.
TEST(Play, TheReplayOfARecordingTellsHowToPlayTheMatchAgain) {
  std::string recording = temp_path("play_recording.jsonl"), page = temp_path("play_page.html");
  play_sh play({"--record", recording, "--report", page, "--seed", "9", "--steps", "10",
                "--max-count", "4"});
  ASSERT_EQ(play.wait(30s), 0) << play.output();
  EXPECT_NE(file_text(page).find("the decision's own time, as recorded"), std::string::npos);
  std::filesystem::remove(page);
  e2e::child_process replay(REPLAY_BINARY, {recording});
  EXPECT_EQ(replay.wait(30s), 0);
  EXPECT_NE(replay.output().find(
                "\n  play it again    sparring-server --seed 9 --steps 10 --min-count 0 "
                "--max-count 4 --fault none --step-timeout 2 --listen-delay 1000\n"),
            std::string::npos)
      << replay.output();
  std::filesystem::remove(recording);
}

// A copy of the script in a tree of its own, where nothing was ever built:
// its help comes at once and makes nothing.
TEST(Play, HelpBuildsNothing) {
  std::filesystem::path tree = temp_path("play_tree");
  std::filesystem::remove_all(tree);
  std::filesystem::create_directories(tree / "tools");
  std::filesystem::copy_file(PLAY_SCRIPT, tree / "tools" / "play.sh");
  play_sh play_help({"--help"}, (tree / "tools" / "play.sh").string());
  EXPECT_EQ(play_help.wait(10s), 0);
  std::string out = play_help.output();
  EXPECT_EQ(out.rfind("usage: tools/play.sh [--agent PATH] [--record FILE] [SERVER OPTIONS...]\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("\n(the server's options are listed here once it is built:"
                     " run tools/play.sh once)\n"),
            std::string::npos)
      << out;
  std::vector<std::filesystem::path> made;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
    made.push_back(entry.path());
  EXPECT_EQ(made.size(), 2u);  // tools and tools/play.sh
  std::filesystem::remove_all(tree);
}

}  // namespace
