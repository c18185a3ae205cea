// A test build of the agent whose decision takes as long as the state tells
// it to, so that a late worker can be made on purpose.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"

namespace {

using namespace e2e;
using namespace test_bytes;

// A state whose scripted decision waits `wait_ms` and answers (first, second).
std::string state_deciding(std::int32_t wait_ms, std::int32_t first, std::int32_t second) {
  return state_bytes(second, 1, 0, wait_ms, first);
}

// A state whose decision comes well after the deadline.
const std::string LATE_STATE = state_deciding(60, 71, 81);  // 20 ms past the 40
// One so late that no busy machine's wake-up of the loop comes after it, for
// the tests that need a late step and nothing else of its timing.
const std::string VERY_LATE_STATE = state_deciding(400, 71, 81);

// Takes the agent's connection, its greeting and its acknowledgement of the
// grids.
void start_exchange(scripted_server& server) {
  ASSERT_TRUE(server.accept_agent());
  ASSERT_EQ(server.read(HELLO.size()), HELLO);
  server.send(grid_message());
  ASSERT_EQ(server.read(ACK.size()), ACK);
}

TEST(LateWorker, GetsTheDefaultStepAndNeverReachesALaterOne) {
  scripted_server server;
  child_process agent(SCRIPTED_AGENT_BINARY);
  ASSERT_NO_FATAL_FAILURE(start_exchange(server));

  // The late worker wakes while the next step's decision is open.
  server.send(LATE_STATE);
  EXPECT_EQ(server.read(size::STEP), step(4, 0));
  for (std::int32_t i = 2; i <= 4; ++i) {
    server.send(state_deciding(0, 70 + i, 80 + i));
    EXPECT_EQ(server.read(size::STEP), step(70 + i, 80 + i)) << "step " << i << " is its own";
  }
  server.send(end_message());
  EXPECT_EQ(server.read_until_close(), "");
  EXPECT_EQ(agent.wait(), 0);
  EXPECT_EQ(agent.output(), diagnostic::TIMEOUT_LINE);
}

// The loop marks a decision not yet made with step[0] = 5, and looks at
// nothing else: a player that answers 5 first, whatever its second value,
// has its state answered with the default step and "timeout", as a late one
// would, and the next state gets its own answer.
TEST(LateWorker, AnAnswerWhoseFirstValueIsFiveCountsAsNone) {
  scripted_server server;
  child_process agent(SCRIPTED_AGENT_BINARY);
  ASSERT_NO_FATAL_FAILURE(start_exchange(server));
  for (std::int32_t second : {2, 0, 1}) {
    SCOPED_TRACE(testing::Message() << "the player answers (5, " << second << ")");
    server.send(state_deciding(0, 5, second));
    EXPECT_EQ(server.read(size::STEP), step(4, 0));
  }
  server.send(state_deciding(0, 3, 1));
  EXPECT_EQ(server.read(size::STEP), step(3, 1));
  server.send(end_message());
  EXPECT_EQ(server.read_until_close(), "");
  EXPECT_EQ(agent.wait(), 0);
  const std::string& line = diagnostic::TIMEOUT_LINE;
  EXPECT_EQ(agent.output(), line + line + line);
}

// Three late states, then the end of the exchange or a close with two
// states unread, each of which prints a line; whatever became of those
// lines, the server must get the steps and nothing else, and the agent must
// end as always.
void only_steps_reach_the_server(output_to where) {
  for (bool server_ends : {true, false}) {
    SCOPED_TRACE(server_ends ? "the server ends the exchange" : "the server closes, states unread");
    scripted_server server;
    child_process agent(SCRIPTED_AGENT_BINARY, {}, where);
    ASSERT_NO_FATAL_FAILURE(start_exchange(server));
    for (int i = 0; i < 3; ++i) {
      server.send(VERY_LATE_STATE);
      EXPECT_EQ(server.read(size::STEP), step(4, 0)) << "state " << i;
    }
    if (server_ends) {
      server.send(end_message());
      EXPECT_EQ(server.read_until_close(), "") << "nothing but the steps";
    } else {
      server.send(VERY_LATE_STATE + VERY_LATE_STATE);
      server.close_connection();
    }
    EXPECT_EQ(agent.wait(), 0);
  }
}

// An agent started with its standard output closed (as a service manager or
// a careless script may start it) must keep its diagnostics out of the
// connection: a "timeout" line is as long as a step and would be taken for
// one, and a line about the lost connection written into the broken socket
// would end the agent by SIGPIPE.
TEST(LateWorker, WithStandardOutputClosedOnlyStepsReachTheServer) {
  only_steps_reach_the_server(output_to::nowhere);
}

// An output whose reader has gone (`agent | true`): the first "timeout"
// written into it would end the agent by SIGPIPE in the middle of the match.
TEST(LateWorker, WithItsOutputPipeUnreadOnlyStepsReachTheServer) {
  only_steps_reach_the_server(output_to::gone_reader);
}

}  // namespace
