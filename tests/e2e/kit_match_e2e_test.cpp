// The example players in Python and JavaScript, end to end against the
// sparring server: wrapped as agents (step-agent-pipe --wrap), played and
// recorded by match-runner beside the stock C++ agent, compared, and
// replayed with another deadline, each with the one command the docs show.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib/equipment/network_namespace.h"
#include "lib/transcript/lines.h"
#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"

namespace {

using namespace e2e;

struct run {
  int status;
  std::string output;
};

run program(const std::string& binary, const std::vector<std::string>& args) {
  child_process p(binary, args, output_to::pipe_with_errors);
  int status = p.wait(120s);
  return {status, p.output()};
}

std::string first_line(const std::string& path) {
  std::istringstream in(file_text(path));
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(KitMatch, TheExamplePlayersAreRecordedComparedAndReplayed) {
  std::string why = equipment::own_network_refused();
  if (!why.empty()) GTEST_SKIP() << "no network namespace here: " << why;
  struct language {
    const char* name;
    std::vector<std::string> command;
  } languages[] = {
      {"python", {"python3", EXAMPLES "/python/player.py"}},
      {"javascript", {"node", EXAMPLES "/javascript/player.js"}},
  };
  for (const language& l : languages) {
    SCOPED_TRACE(l.name);
    const std::string player = temp_path(std::string("kit_") + l.name);
    const std::string dir = temp_path(std::string("kit_runs_") + l.name);
    std::filesystem::remove_all(dir);
    std::vector<std::string> wrap = {"--wrap", player, "--"};
    wrap.insert(wrap.end(), l.command.begin(), l.command.end());
    run wrapped = program(PIPE_BINARY, wrap);
    ASSERT_EQ(wrapped.status, 0) << wrapped.output;
    EXPECT_EQ(wrapped.output, "step-agent-pipe: wrote " + player + ", " + player + "-recorder and " +
                                  player + "-replay\n");

    run played = program(RUNNER_BINARY, {"--agent", player, "--matches", "2", "--jobs", "2",
                                         "--seed", "21", "--steps", "40", "--record", dir,
                                         "--compare", AGENT_BINARY});
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("result: every match kept to the protocol"), std::string::npos)
        << played.output;
    EXPECT_NE(played.output.find("compared, all 2 seeds, each seed once "), std::string::npos) << played.output;

    // The recording names the pipe and the command that played.
    const std::string recording = dir + "/seed-21.jsonl";
    transcript::line head = transcript::line::parse(first_line(recording), nullptr, false);
    ASSERT_TRUE(head.is_object()) << "no recording at " << recording;
    EXPECT_EQ(head.value("player", ""), "step-agent-pipe");
    std::vector<std::string> command = head.value("command", std::vector<std::string>());
    ASSERT_GE(command.size(), 2u) << head.dump();
    EXPECT_EQ(std::vector<std::string>(command.end() - 2, command.end()), l.command);
    // The example offers as it searches and notes its depth, and the
    // recording has both as a C++ player's.
    const std::string text = file_text(recording);
    EXPECT_NE(text.find(R"("notes":{"depth":)"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"("offers":[1-9])")));

    run compared = program(MATCH_COMPARE_BINARY, {recording, dir + "/seed-21-other.jsonl"});
    EXPECT_EQ(compared.status, 0) << compared.output;
    EXPECT_NE(compared.output.find("player step-agent-pipe, 40 states"), std::string::npos)
        << compared.output;

    // The replay plays the recorded states through the same player, with
    // more time than the match had.
    run replayed = program(player + "-replay", {recording, "--deadline-ms", "60"});
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("40 states from " + recording), std::string::npos)
        << replayed.output;
    EXPECT_NE(replayed.output.find("result: no state would time out and every step is in range"),
              std::string::npos)
        << replayed.output;
  }
}

}  // namespace
