// The sparring server, run as its users run it: its own checks against
// agents that break the protocol on purpose, its fault modes against the real
// agent, and the transcript it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/e2e/harness.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/timeout_lines.h"

namespace {

using namespace e2e;
using namespace test_bytes;

std::vector<std::string> server_args(std::vector<std::string> extra) {
  std::vector<std::string> args{"--seed", "11", "--step-timeout", "0.5"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The agent's side, played by hand: reads one state and returns its
// primary_record[2], or nothing when the server ended the exchange.
std::optional<std::int32_t> read_state(scripted_client& agent) {
  std::string head = agent.read(HEADER_BYTES);
  if (head.size() < std::size_t(HEADER_BYTES) || wire::decode(head.data()) == 0)
    return std::nullopt;
  std::string fixed = agent.read(STATE_FIXED_BYTES - HEADER_BYTES);
  std::int32_t count = wire::decode(fixed.data() + fixed.size() - 4);
  agent.read(std::size_t(count) * TRIPLE_BYTES);
  return wire::decode(fixed.data() + 8);
}

// Plays a whole match by hand; `answer` gives the bytes sent for a state
// with the given primary_record[2].
void play_by_hand(scripted_client& agent, const std::string& greeting, const std::string& ack,
                  const std::function<std::string(std::int32_t)>& answer) {
  ASSERT_TRUE(agent.connect());
  agent.send(greeting);
  if (agent.read(GRID_MESSAGE_BYTES).size() < std::size_t(GRID_MESSAGE_BYTES)) return;
  agent.send(ack);
  while (std::optional<std::int32_t> third = read_state(agent)) agent.send(answer(*third));
}

TEST(Sparring, CatchesAndNamesABrokenAgent) {
  auto always = [](std::string bytes) { return [bytes](std::int32_t) { return bytes; }; };
  struct row {
    const char* name;
    std::string greeting, ack;
    std::function<std::string(std::int32_t)> answer;
    std::string named;
  };
  const row rows[] = {
      {"wrong greeting", value(3), ACK, always(step(0, 0)),
       "the greeting was 03 00 00 00, not 02 00 00 00"},
      {"wrong acknowledgement", HELLO, value(7), always(step(0, 0)),
       "the acknowledgement was 07 00 00 00, not 01 00 00 00"},
      {"bytes before the first state", HELLO, ACK + value(0), always(step(0, 0)),
       "sent 4 bytes between the acknowledgement and the first state"},
      {"step[0] out of range", HELLO, ACK, always(step(5, 0)), "state 0: step[0] is 5, not in 0..4"},
      {"step[1] out of range", HELLO, ACK, always(step(0, -1)), "state 0: step[1] is -1, not in 0..1"},
      {"step[1] without a positive third value", HELLO, ACK, always(step(0, 1)),
       "step[1] is 1 though primary_record[2] is"},
      {"nine bytes a step", HELLO, ACK, always(step(0, 0) + "x"),
       "sent 1 bytes more than one step for state 0"},
      {"a silent agent", HELLO, ACK, always(""),
       "sent 0 of 8 bytes of the step for state 0 within 0.5"},
      {"half a step, then quiet", HELLO, ACK, always(value(0)),
       "sent 4 of 8 bytes of the step for state 0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_process server(SPARRING_SERVER_BINARY, server_args({"--steps", "12"}));
    scripted_client agent;
    play_by_hand(agent, r.greeting, r.ack, r.answer);
    EXPECT_EQ(server.wait(), 1);
    std::string summary = server.output();
    EXPECT_TRUE(contains(summary, r.named)) << summary;
    EXPECT_TRUE(contains(summary, "result: the agent broke the protocol\n")) << summary;
  }
}

TEST(Sparring, AWellBehavedHandPlayedAgentPasses) {
  child_process server(SPARRING_SERVER_BINARY, server_args({"--steps", "5"}));
  scripted_client agent;
  play_by_hand(agent, HELLO, ACK, [](std::int32_t third) {
    std::this_thread::sleep_for(40ms);
    return step(4, third > 0 ? 1 : 0);
  });
  EXPECT_EQ(server.wait(), 0);
  std::string summary = server.output();
  EXPECT_TRUE(contains(summary, "steps answered   5 of 5 states sent\n")) << summary;
  EXPECT_TRUE(contains(summary, "violations       0\n")) << summary;
}

TEST(Sparring, EveryFaultModeLeavesTheRealAgentStanding) {
  const std::string lost = "[Error] : Connection lose\n";
  struct row {
    const char* fault;
    std::string agent_prints;  // "timeout" lines aside
    const char* agent_did;
  };
  const row rows[] = {
      {"grids-cut", "[Error] : Connection lose, trying to reconnect...\n",
       "closed the connection after the server closed the connection inside the grids"},
      {"state-cut", lost, "closed the connection after the server closed the connection inside a state"},
      {"grids-end", "", "closed the connection after the server sent grids with status 0"},
      {"negative-count", lost, "closed the connection after the server sent a state whose count is -1"},
      {"huge-count", lost, "closed the connection after the server sent a count of 2147483647"},
      {"trickle", "", "closed the connection after the server ended the exchange"},
      {"close-unread", lost + "\n" + lost, "cannot be heard"},
      {"late-listen", "", "closed the connection after the server ended the exchange"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    child_process server(SPARRING_SERVER_BINARY,
                         server_args({"--steps", "6", "--fault", r.fault, "--listen-delay", "300"}));
    agent_process agent;
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(agent.wait(), 0);
    EXPECT_EQ(split_timeouts(agent.output()).rest, r.agent_prints);
    std::string summary = server.output();
    EXPECT_TRUE(contains(summary, std::string("the agent        ") + r.agent_did)) << summary;
    EXPECT_TRUE(contains(summary, "result: the agent kept to the protocol\n")) << summary;
  }
}

TEST(Sparring, TranscriptHasOneJsonLinePerMessage) {
  std::string path = testing::TempDir() + "sparring_transcript.jsonl";
  child_process server(SPARRING_SERVER_BINARY,
                       server_args({"--steps", "3", "--max-count", "2", "--transcript", path}));
  agent_process agent;
  ASSERT_EQ(server.wait(), 0);
  ASSERT_EQ(agent.wait(), 0);

  std::ifstream file(path);
  std::vector<std::string> kinds;
  double last_ms = -1;
  for (std::string line; std::getline(file, line);) {
    ASSERT_EQ(line.rfind("{\"ms\":", 0), 0u) << line;
    ASSERT_EQ(line.back(), '}') << line;
    double ms = std::stod(line.substr(6));
    EXPECT_GE(ms, last_ms) << "time only moves forward";
    last_ms = ms;
    std::size_t from = line.find("\"from\":\"") + 8;
    std::size_t type = line.find("\"type\":\"") + 8;
    kinds.push_back(line.substr(from, line.find('"', from) - from) + " " +
                    line.substr(type, line.find('"', type) - type));
    if (contains(line, "\"type\":\"state\"")) {
      for (const char* key : {"\"index\":", "\"status\":1", "\"extra\":", "\"primary_record\":[",
                              "\"secondary_records\":[[", "\"pairs\":[[", "\"count\":",
                              "\"triples\":[", "\"bytes\":"})
        EXPECT_TRUE(contains(line, key)) << key << " in " << line;
    }
    if (contains(line, "\"type\":\"step\"")) {
      EXPECT_TRUE(contains(line, "\"step\":[")) << line;
    }
    if (contains(line, "\"type\":\"grids\"")) {
      EXPECT_TRUE(contains(line, "\"grid_a\":[[") && contains(line, "\"grid_b\":[[")) << line;
      EXPECT_TRUE(contains(line, "\"bytes\":2184")) << line;
    }
  }
  std::vector<std::string> expected{"agent greeting", "server grids", "agent acknowledgement"};
  for (int i = 0; i < 3; ++i) {
    expected.push_back("server state");
    expected.push_back("agent step");
  }
  expected.push_back("server end");
  expected.push_back("agent close");
  EXPECT_EQ(kinds, expected);
}

TEST(Sparring, RefusesABadCommandLineAndExplainsItself) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--steps", "many"},
                                        {"--fault", "no-such-fault"}, {"--bogus", "1"}, {"--seed"}}) {
    child_process server(SPARRING_SERVER_BINARY, args);
    EXPECT_EQ(server.wait(), 2) << args[0];
  }
  child_process help(SPARRING_SERVER_BINARY, {"--help"});
  EXPECT_EQ(help.wait(), 0);
  for (const char* fault : {"grids-cut", "state-cut", "grids-end", "negative-count", "huge-count",
                            "trickle", "close-unread", "late-listen"})
    EXPECT_TRUE(contains(help.output(), fault)) << fault;
}

}  // namespace
