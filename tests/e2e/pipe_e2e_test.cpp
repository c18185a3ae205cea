// step-agent-pipe against a scripted server, with a scripted player process
// that misbehaves in each of the ways a player can: the steps the server
// gets, the lines the pipe prints, and nothing left running after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/temp_path.h"

namespace {

using namespace e2e;
using namespace test_bytes;

const std::string PIPE = PIPE_BINARY;

std::vector<std::string> scripted(const std::string& pidfile, const std::string& mode, int n = -1) {
  std::vector<std::string> args = {"--", "python3", SCRIPTED_PLAYER, pidfile, mode};
  if (n >= 0) args.push_back(std::to_string(n));
  return args;
}

std::string temp_file(const std::string& name) { return temp_path("pipe_" + name); }

// Whether the process is gone (or a zombie no one has reaped yet), waiting
// up to a second for it.
bool gone(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::size_t close = text.rfind(')');
    if (close != std::string::npos && text.compare(close, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void expect_nothing_left(const std::string& pidfile) {
  std::ifstream in(pidfile);
  pid_t player = 0, grandchild = 0;
  ASSERT_TRUE(in >> player >> grandchild) << "the player wrote no " << pidfile;
  EXPECT_TRUE(gone(player)) << "the player " << player << " still runs";
  EXPECT_TRUE(gone(grandchild)) << "the player's child " << grandchild << " still runs";
}

// The lines of `text` other than "timeout", and how many of those.
std::vector<std::string> other_lines(const std::string& text, int& timeouts) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  timeouts = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == "timeout") ++timeouts;
    else lines.push_back(line);
  }
  return lines;
}

// The scripted player's answer for state i.
std::string answer(int i) { return step(i % 4, i % 2); }

struct fault_case {
  const char* mode;
  int n;           // the state it misbehaves at
  int states;      // how many the server sends
  bool all_after;  // every state from n on gets the default, else n alone
  std::string line;  // its line on standard error, a regular expression; "" for none
};

// Plays `c` and checks the steps, the lines and what is left running.
void play(const fault_case& c) {
  const std::string pidfile = temp_file(c.mode);
  scripted_server server;
  child_process pipe(PIPE, scripted(pidfile, c.mode, c.n), output_to::pipe_with_errors);
  ASSERT_TRUE(server.accept_agent(10s));
  ASSERT_EQ(server.read(HELLO.size()), HELLO);
  server.send(grid_message());
  ASSERT_EQ(server.read(ACK.size()), ACK);
  int expected_timeouts = 0;
  for (int i = 0; i < c.states; ++i) {
    server.send(state_bytes(1, 2));
    std::string got = server.read(size::STEP);
    bool is_default = c.n >= 0 && (c.all_after ? i >= c.n : i == c.n);
    if (is_default) {
      EXPECT_EQ(got, step(4, 0)) << "state " << i;
      ++expected_timeouts;
    } else {
      EXPECT_EQ(got, answer(i)) << "state " << i;
    }
  }
  server.send(end_message());
  EXPECT_EQ(server.read_until_close(), "");
  EXPECT_EQ(pipe.wait(), 0);
  int timeouts = 0;
  std::vector<std::string> lines = other_lines(pipe.output(), timeouts);
  EXPECT_EQ(timeouts, expected_timeouts);
  if (c.line.empty()) {
    EXPECT_TRUE(lines.empty()) << lines.front();
  } else {
    ASSERT_EQ(lines.size(), 1u) << pipe.output();
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.line))) << lines[0];
  }
  expect_nothing_left(pidfile);
}

TEST(Pipe, EachFaultOfThePlayerCostsWhatItShould) {
  const std::string later = "; every later step is the default";
  const std::string dropped = "step-agent-pipe: 1 answer came after the deadline and was dropped";
  const fault_case cases[] = {
      {"answer", -1, 8, false, ""},
      // The exit is seen by a reaper thread: on a busy machine the next state
      // may have come in by then, and the line names the state it is seen at.
      {"crash", 3, 8, true, "step-agent-pipe: the player exited with status 3 at state [34]" + later},
      {"orphan-crash", 3, 8, true,
       "step-agent-pipe: the player exited with status 3 at state [34]" + later},
      {"close", 3, 8, true, "step-agent-pipe: the player closed its standard output at state 3" + later},
      {"close-input", 3, 8, true,
       "step-agent-pipe: the player closed its standard input at state 4" + later},
      {"garbage", 3, 8, true,
       "step-agent-pipe: the player wrote what is no message of the pipe \\(a message of unknown "
       "kind 0x6c6c6568\\) at state 3" + later},
      {"late", 3, 8, false, dropped},
      {"stale", 3, 8, false, dropped},
      {"early", 3, 8, true,
       "step-agent-pipe: the player answered request 9, which was never sent \\(the newest is "
       "3\\) at state 3" + later},
      {"ignore-eof", -1, 8, false, ""},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "the player: " << c.mode << " at state " << c.n);
    play(c);
  }
}

// A big state's body comes through a file the player holds open: a player
// that cuts it short cannot take the pipe down with it (the next copy into
// the file would fault), and every state is still its own answer.
TEST(Pipe, APlayerThatCutsTheStateFileShortChangesNothing) {
  const std::string pidfile = temp_file("shrink");
  scripted_server server;
  child_process pipe(PIPE, scripted(pidfile, "shrink", 2), output_to::pipe_with_errors);
  ASSERT_TRUE(server.accept_agent(10s));
  ASSERT_EQ(server.read(HELLO.size()), HELLO);
  server.send(grid_message());
  ASSERT_EQ(server.read(ACK.size()), ACK);
  for (int i = 0; i < 6; ++i) {
    server.send(state_bytes(1, 6000));  // 72 000 bytes of triples: through the file
    EXPECT_EQ(server.read(size::STEP), answer(i)) << "state " << i;
  }
  server.send(end_message());
  EXPECT_EQ(server.read_until_close(), "");
  EXPECT_EQ(pipe.wait(), 0);
  EXPECT_EQ(pipe.output(), "");
  expect_nothing_left(pidfile);
}

// A player that stops answering is given a second, then stopped: every
// state from the one it hung on gets the default.
TEST(Pipe, APlayerThatHangsIsStoppedAfterASecond) {
  play({"hang", 3, 40, true,
        "step-agent-pipe: the player sent nothing for 1 s past a deadline at state (2[6-9]|3[0-4]); "
        "every later "
        "step is the default"});
}

// Ended by a signal in the middle of a match, the pipe takes its player's
// whole process group with it, and ends as the signal says.
TEST(Pipe, APipeEndedBySignalLeavesNothingRunning) {
  const std::string pidfile = temp_file("signal");
  const std::string pipe_pid = temp_file("signal_pipe_pid");
  scripted_server server;
  child_process shell("/bin/sh",
                      {"-c", "\"$0\" -- python3 \"$1\" \"$2\" answer & echo $! > \"$3\"; wait $!",
                       PIPE, SCRIPTED_PLAYER, pidfile, pipe_pid},
                      output_to::pipe_with_errors);
  ASSERT_TRUE(server.accept_agent(10s));
  ASSERT_EQ(server.read(HELLO.size()), HELLO);
  server.send(grid_message());
  ASSERT_EQ(server.read(ACK.size()), ACK);
  server.send(state_bytes(1, 2));
  EXPECT_EQ(server.read(size::STEP), answer(0));
  pid_t pid = 0;
  std::ifstream(pipe_pid) >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(shell.wait(), 128 + SIGTERM);
  expect_nothing_left(pidfile);
}

TEST(Pipe, APlayerOfAnotherVersionIsRefusedBeforeTheMatch) {
  const std::string pidfile = temp_file("version");
  child_process pipe(PIPE, scripted(pidfile, "version", 0), output_to::pipe_with_errors);
  EXPECT_EQ(pipe.wait(), 2);
  EXPECT_EQ(pipe.output(),
            "step-agent-pipe: the player speaks version 0 of the pipe and this program version 2: "
            "give the player the kit of this version (docs/pipe-protocol.md)\n");
  expect_nothing_left(pidfile);
}

TEST(Pipe, APlayerThatCannotStartIsRefusedBeforeTheMatch) {
  child_process pipe(PIPE, {"--", "no-such-player-program"}, output_to::pipe_with_errors);
  EXPECT_EQ(pipe.wait(), 2);
  EXPECT_EQ(pipe.output(),
            "step-agent-pipe: cannot start no-such-player-program: No such file or directory\n");
}

TEST(Pipe, ACommandLineWithoutAPlayerIsRefused) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--"}, {"python3"}}) {
    child_process pipe(PIPE, args, output_to::pipe_with_errors);
    EXPECT_EQ(pipe.wait(), 2);
    std::string out = pipe.output();
    EXPECT_EQ(out.substr(0, 17), "step-agent-pipe: ") << out;
  }
}

}  // namespace
