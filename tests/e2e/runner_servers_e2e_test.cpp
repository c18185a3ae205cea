// match-runner against servers as real ones behave, each a small Python
// server (tests/servers/example_server.py, the one docs/play.md shows): one
// that stays after its match, listens again, hangs, never ends, exits early
// or never listens, floods its output, starts children, and reports its
// outcome in each of the ways it may. For each: the row's line, the exit
// status, and no process of the match left running, found in the machine's
// /proc by an argument the server and its children have, and the scratch
// folder gone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"

namespace {

using namespace std::chrono_literals;

const std::string SERVER = std::string("python3 ") + TEST_SOURCE_DIR + "/servers/example_server.py";

// The runner, with a scratch folder of its own under TMPDIR.
class scratch_runner : public e2e::child_process {
 public:
  scratch_runner(const std::string& tmpdir, std::vector<std::string> args)
      : child_process(command(tmpdir, std::move(args)), e2e::output_to::pipe_with_errors) {}

 private:
  static std::vector<std::string> command(const std::string& tmpdir, std::vector<std::string> args) {
    std::vector<std::string> c = {"env", "TMPDIR=" + tmpdir, RUNNER_BINARY};
    c.insert(c.end(), args.begin(), args.end());
    return c;
  }
};

// The machine's ids of the processes still running (not ones that have
// ended, zombies) that have `ids_file` as one of their arguments: the
// server and its children, which write their ids in it, have it as one.
// They are found in the machine's /proc, not by the ids they write down,
// since a match with a PID namespace and a /proc of its own gives them ids
// of its own.
std::vector<std::string> still_running(const std::string& ids_file) {
  std::vector<std::string> out;
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", e)) {
    const std::string id = entry.path().filename();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    bool holds = false;
    for (std::string arg; !holds && std::getline(cmdline, arg, '\0');) holds = arg == ids_file;
    if (!holds) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    std::size_t close = text.rfind(')');
    if (close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z')
      out.push_back(id);
  }
  return out;
}

// How many ids a file holds, one a line.
std::size_t ids_in(const std::string& ids_file) {
  std::ifstream in(ids_file);
  std::size_t n = 0;
  for (std::string id; std::getline(in, id);) n += !id.empty();
  return n;
}

bool empty_folder(const std::string& dir) {
  return std::filesystem::is_empty(dir);
}

struct folders {
  std::string tmp = temp_path("servers_tmp"), ids = temp_path("servers_ids");
  folders() {
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    std::filesystem::remove(ids);
  }
  ~folders() {
    std::filesystem::remove_all(tmp);
    std::filesystem::remove(ids);
  }
};

TEST(RunnerServers, EachWayAServerBehavesIsToldAndNothingIsLeftRunning) {
  const std::string figures = R"(: 10 states, \d+ late steps?, latency over 40 ms p50 -?\d+\.\d{3} p99 -?\d+\.\d{3}\n)";
  const std::string row = R"(seed 1 \(not given to the server\))" + figures;
  const std::string scored = R"(  outcome: score \d+, (win|draw|loss)\n)";
  const struct {
    const char* name;
    std::string server_args;
    std::vector<std::string> runner_args;
    int status;
    std::string expected;  // searched for in the output
  } rows[] = {
      {"lingers, then exits", "--linger 1", {}, 0, row + scored + "all 1 match"},
      {"stays up, not listening", "--stay-up", {"--grace", "1"}, 0,
       row + scored + R"(  the server \(.*--stay-up\) was still running 1 s after the match; stopped\n)"},
      {"listens again", "--listen-again", {"--grace", "1"}, 0,
       row + scored + R"(  the server \(.*--listen-again\) was still running 1 s after the match; stopped\n)"},
      {"hangs mid-match", "--hang-at 3", {"--time-limit", "3"}, 1,
       R"(seed 1: the match ran past its time limit of 3 s: the server \(.*--hang-at 3\) and the agent were stopped\n)"
       "not played: 1 of 1 matches"},
      {"never ends its match", "--no-end", {"--time-limit", "3"}, 1,
       R"(seed 1: the match ran past its time limit of 3 s: the server \(.*--no-end\) and the agent were stopped\n)"},
      {"exits early", "--exit-early 3", {}, 1,
       R"(seed 1 \(not given to the server\): 3 states, .*\n)"
       "  no outcome: the server printed no outcome line and wrote no outcome file\n"
       R"(  the server \(.*--exit-early 3\) exited with status 3\n)"},
      {"never listens", "--never-listen", {"--listen-timeout", "2"}, 1,
       R"(seed 1: the server \(.*--never-listen\) did not listen on 127.0.0.1:8888 within 2 s; stopped\n)"},
      {"floods its output", "--flood 20", {}, 0, row + scored},
      {"starts children", "--children plain", {}, 0,
       row + scored + "  stopped 2 processes the match left running\n"},
      {"starts children in sessions of their own", "--children setsid", {}, 0,
       row + scored + "  stopped 2 processes the match left running\n"},
      // Where the machine allows no PID namespace, the match's process
      // reaps and stops them instead.
      {"starts children, no namespace", "--children plain", {"--no-namespaces"}, 0,
       row + scored + "  stopped 2 processes the match left running\n"},
      {"starts children in sessions of their own, no namespace", "--children setsid",
       {"--no-namespaces"}, 0, row + scored + "  stopped 2 processes the match left running\n"},
      {"writes its outcome to the file", "--outcome-file {outcome}", {}, 0, row + scored},
      {"reports no outcome", "--outcome none", {}, 0,
       row + "  no outcome: the server printed no outcome line and wrote no outcome file\n"},
      {"reports a malformed outcome", "--outcome malformed", {}, 0,
       row + "  malformed outcome: a score that is no decimal number \\(\"many\"\\) in \"outcome score=many\"\n"
             "all 1 match.*\n.*\noutcome: 0 of 1 match scored; 0 missing, 1 malformed\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    folders f;
    std::vector<std::string> args = {"--agent", AGENT_BINARY, "--seed", "1", "--server",
                                     SERVER + " --steps 10 --pid-note " + f.ids + " " + r.server_args};
    args.insert(args.end(), r.runner_args.begin(), r.runner_args.end());
    scratch_runner run(f.tmp, args);
    EXPECT_EQ(run.wait(40s), r.status) << run.output();
    EXPECT_TRUE(std::regex_search(run.output(), std::regex(r.expected))) << run.output();
    EXPECT_EQ(still_running(f.ids), std::vector<std::string>{}) << run.output();
    // The server wrote its id, and each child its own: all were looked for.
    EXPECT_EQ(ids_in(f.ids), r.server_args.find("--children") == std::string::npos ? 1u : 3u);
    EXPECT_TRUE(empty_folder(f.tmp));
  }
}

// Killed with SIGKILL in the middle of a row, the runner leaves no match,
// server, child of a server, agent or scratch folder behind.
TEST(RunnerServers, KilledWithSigkillItLeavesNothingRunning) {
  folders f;
  std::string pid_file = temp_path("servers_runner_pid");
  std::string command = "env TMPDIR=" + f.tmp + " " + RUNNER_BINARY + " --agent " + AGENT_BINARY +
                        " --matches 4 --server '" + SERVER + " --steps 400 --children setsid --pid-note " +
                        f.ids + "' >/dev/null 2>&1 & echo $! > " + pid_file + "; wait";
  e2e::child_process shell("/bin/sh", {"-c", command});
  // Once the first match's server and its children are up.
  for (int i = 0; i < 200 && still_running(f.ids).size() < 3; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(still_running(f.ids).size(), 3u);
  EXPECT_FALSE(empty_folder(f.tmp));
  pid_t runner = pid_t(std::stol(file_text(pid_file)));
  ASSERT_EQ(kill(runner, SIGKILL), 0);
  EXPECT_EQ(shell.wait(10s), 0);
  for (int i = 0; i < 100 && !(still_running(f.ids).empty() && empty_folder(f.tmp)); ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(still_running(f.ids), std::vector<std::string>{});
  EXPECT_TRUE(empty_folder(f.tmp));
  std::filesystem::remove(pid_file);
}

// {seed} gives each match its seed: the server writes down what it got.
TEST(RunnerServers, EachMatchIsGivenItsOwnSeed) {
  folders f;
  std::string seeds = temp_path("servers_seeds");
  std::filesystem::remove(seeds);
  scratch_runner run(f.tmp, {"--agent", AGENT_BINARY, "--matches", "3", "--seed", "7", "--server",
                     SERVER + " --steps 5 --seed {seed} --seed-note " + seeds});
  ASSERT_EQ(run.wait(40s), 0) << run.output();
  EXPECT_EQ(file_text(seeds), "7\n8\n9\n");
  for (const char* label : {"\nseed 8: 5 states", "\nseed 9: 5 states"})
    EXPECT_NE(run.output().find(label), std::string::npos) << label << run.output();
  EXPECT_EQ(run.output().rfind("seed 7: 5 states", 0), 0u) << run.output();
  std::filesystem::remove(seeds);
}

// One match, --record FILE: one file, and its outcome beside it, against
// a server of one's own and against the sparring server with its made-up
// objective alike.
TEST(RunnerServers, OneMatchIsRecordedToOneFile) {
  folders f;
  std::string recording = temp_path("servers_own.jsonl");
  std::string beside = temp_path("servers_own.outcome.json");
  const struct {
    const char* name;
    std::vector<std::string> server;
  } rows[] = {
      {"a server of one's own", {"--server", SERVER + " --steps 5 --seed {seed}"}},
      {"the sparring server", {"--steps", "5", "--objective", "toy"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = {"--agent", AGENT_BINARY, "--seed", "3", "--record", recording};
    args.insert(args.end(), r.server.begin(), r.server.end());
    scratch_runner run(f.tmp, args);
    ASSERT_EQ(run.wait(40s), 0) << run.output();
    EXPECT_TRUE(std::filesystem::is_regular_file(recording));
    const std::regex scored(R"re(\{"state":"scored","score":-?\d+\.0,"result":"(win|draw|loss)"\}\n)re");
    EXPECT_TRUE(std::regex_match(file_text(beside), scored)) << file_text(beside);
    std::filesystem::remove(recording);
    std::filesystem::remove(beside);
  }
}

// One match's outputs against a server of one's own are one file each:
// two that are one are refused before anything is played, the outcome
// beside the recording among them.
TEST(RunnerServers, OneMatchsOutputsThatAreOneFileAreRefused) {
  folders f;
  const std::string own = temp_path("servers_twice.jsonl");
  const std::string beside = temp_path("servers_twice.outcome.json");
  const struct {
    std::vector<std::string> args;
    std::string said;
  } rows[] = {
      {{"--record", own, "--report", own},
       "match-runner: cannot write " + own + " for --report: --record writes it (see --help)\n"},
      {{"--record", own, "--summary-json", beside},
       "match-runner: cannot write " + beside +
           " for the outcome beside --record: --summary-json writes it (see --help)\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.said);
    std::vector<std::string> args = {"--agent", AGENT_BINARY, "--server", SERVER};
    args.insert(args.end(), r.args.begin(), r.args.end());
    scratch_runner run(f.tmp, args);
    EXPECT_EQ(run.wait(10s), 2);
    EXPECT_EQ(run.output(), r.said);
    EXPECT_FALSE(std::filesystem::exists(own));
  }
}

// The sparring server's made-up objective scores the example player, which
// plays its toy meaning, far above the stock player, which draws its steps
// at random, on the same seeds.
TEST(RunnerServers, TheExamplePlayerOutscoresTheStockPlayerOnTheToyObjective) {
  folders f;
  double mean[2] = {};
  const char* agents[2] = {AGENT_BINARY, EXAMPLE_AGENT_BINARY};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(agents[i]);
    std::string json = temp_path("servers_toy.json");
    scratch_runner run(f.tmp, {"--agent", agents[i], "--matches", "3", "--seed", "1", "--steps", "30",
                       "--objective", "toy", "--summary-json", json});
    ASSERT_EQ(run.wait(60s), 0) << run.output();
    EXPECT_TRUE(std::regex_search(run.output(), std::regex(R"(\n  outcome: score -?\d+, (win|draw|loss)\n)")))
        << run.output();
    nlohmann::json total = nlohmann::json::parse(file_text(json), nullptr, false);
    ASSERT_EQ(total["outcome"]["scored"], 3) << total;
    mean[i] = total["outcome"]["mean"].get<double>();
    ASSERT_EQ(total["each"][0]["outcome"]["state"], "scored");
    std::filesystem::remove(json);
  }
  // A step is worth some -110 to 110; the example player's pick is worth
  // about 70 a step, a random one about 0.
  EXPECT_GT(mean[1], mean[0] + 30 * 30) << mean[0] << " " << mean[1];
}

// The bytes under a folder, as they are now: files come and go meanwhile.
std::uintmax_t bytes_under(const std::string& dir) {
  std::uintmax_t total = 0;
  std::error_code e;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, e);
       !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e)) {
    std::error_code gone;
    if (it->is_regular_file(gone)) total += it->file_size(gone) * !gone;
  }
  return total;
}

// A server that prints 100 MB keeps the runner's scratch folder, under the
// TMPDIR it is given, within a bound the whole time. It prints them before
// it listens, and a sanitized runner on two busy cores takes longer than the
// default 10 s to read them: the test gives it a minute.
TEST(RunnerServers, AFloodingServersOutputIsKeptWithinABound) {
  folders f;
  scratch_runner run(f.tmp, {"--agent", AGENT_BINARY, "--grace", "2", "--listen-timeout", "60",
                     "--server", SERVER + " --steps 10 --flood 100 --stay-up"});
  // Measured until the runner's last line, the machine's load, is out.
  std::uintmax_t most = 0;
  for (int i = 0; i < 3000 && run.output().find("machine load") == std::string::npos; ++i) {
    most = std::max(most, bytes_under(f.tmp));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(run.wait(60s), 0) << run.output();
  EXPECT_LT(most, std::uintmax_t(2) << 20) << most;
  EXPECT_GT(most, std::uintmax_t(0));
  EXPECT_TRUE(empty_folder(f.tmp));
}

// A server started by hand that plays one agent after another: the runner
// starts none, plays its matches in turn, and refuses to play them at once.
TEST(RunnerServers, AServerThatAlreadyRunsIsPlayedInTurn) {
  folders f;
  e2e::child_process host("/bin/sh",
                          {"-c", "exec " + SERVER + " --steps 5 --matches 2 --pid-note " + f.ids});
  for (int i = 0; i < 200 && still_running(f.ids).empty(); ++i) std::this_thread::sleep_for(20ms);
  scratch_runner run(f.tmp, {"--agent", AGENT_BINARY, "--server-running", "--matches", "2"});
  EXPECT_EQ(run.wait(40s), 0) << run.output();
  EXPECT_TRUE(std::regex_search(
      run.output(),
      std::regex(R"(^match-runner: warning: a server that already runs is given no seed: its 2 )"
                 R"(matches are as alike as it makes them\n)"
                 R"(seed 1 \(not given to the server\): 5 states, .*\n)"
                 R"(seed 2 \(not given to the server\): 5 states, .*\n)")))
      << run.output();
  EXPECT_EQ(host.wait(10s), 0);
  scratch_runner refused(f.tmp, {"--server-running", "--jobs", "2"});
  EXPECT_EQ(refused.wait(10s), 2);
  EXPECT_EQ(refused.output(), "match-runner: --server-running plays one match at a time against "
                              "the one server: --jobs must be 1 (see --help)\n");
}

// On a terminal (here the one `script` gives it), the line of how many are
// done and playing counts both agents' matches of --compare, never past
// its total.
TEST(RunnerServers, TheProgressLineCountsEveryMatchOfACompare) {
  folders f;
  std::string dir = temp_path("servers_progress");
  std::filesystem::remove_all(dir);
  std::string command = std::string("env TMPDIR=") + f.tmp + " " + RUNNER_BINARY + " --agent " +
                        AGENT_BINARY + " --compare " + AGENT_BINARY +
                        " --matches 2 --seed 1 --steps 5 --record " + dir;
  e2e::child_process terminal("/usr/bin/script", {"-qfec", command, "/dev/null"});
  EXPECT_EQ(terminal.wait(60s), 0) << terminal.output();
  std::string out = terminal.output();
  std::regex count(R"((\d+) of (\d+) done, (\d+) playing)");
  int shown = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), count); it != std::sregex_iterator();
       ++it, ++shown) {
    EXPECT_EQ((*it)[2], "4") << it->str();
    EXPECT_LE(std::stoi((*it)[1]), 4) << it->str();
  }
  EXPECT_GT(shown, 0) << out;
  std::filesystem::remove_all(dir);
}

// Compared on the toy objective, each seed's two outcomes are told beside
// the comparison of its steps, and match-compare reads them from beside the
// recordings, in its line and its JSON.
TEST(RunnerServers, TheOutcomesOfBothAgentsAreCompared) {
  folders f;
  std::string dir = temp_path("servers_compared"), json = temp_path("servers_compared.json");
  std::filesystem::remove_all(dir);
  scratch_runner run(f.tmp, {"--agent", AGENT_BINARY, "--compare", EXAMPLE_AGENT_BINARY, "--matches", "2",
                     "--seed", "1", "--steps", "20", "--objective", "toy", "--record", dir});
  ASSERT_EQ(run.wait(60s), 0) << run.output();
  const std::string outcome =
      R"(outcome: A score -?\d+, (win|draw|loss); B score -?\d+, (win|draw|loss); B - A -?\d+\n)";
  const std::string all =
      R"(\n  outcome          B - A mean [-+]\d+\.\d{3} \(95 % -?\d+\.\d{3} to -?\d+\.\d{3}\) a seed, )"
      R"(over 2 seeds; B better on \d, the same on \d, worse on \d\n)";
  for (const std::string& line : {"compared, seed 1: " + outcome, "compared, seed 2: " + outcome, all})
    EXPECT_TRUE(std::regex_search(run.output(), std::regex(line))) << line << run.output();
  e2e::child_process compared(MATCH_COMPARE_BINARY,
                              {dir + "/seed-1.jsonl", dir + "/seed-1-other.jsonl", "--json", json});
  EXPECT_EQ(compared.wait(30s), 0) << compared.output();
  EXPECT_TRUE(std::regex_search(compared.output(), std::regex("\n" + outcome + "$"))) << compared.output();
  nlohmann::json report = nlohmann::json::parse(file_text(json), nullptr, false);
  EXPECT_EQ(report["outcome"]["a"]["state"], "scored") << report["outcome"];
  const nlohmann::json& both = report["outcome"];
  EXPECT_EQ(both["b_minus_a"].get<double>(),
            both["b"]["score"].get<double>() - both["a"]["score"].get<double>());
  std::filesystem::remove_all(dir);
  std::filesystem::remove(json);
}

}  // namespace
