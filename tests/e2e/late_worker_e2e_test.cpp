// A test build of the agent whose decision takes as long as the state tells
// it to, so that a late worker can be made on purpose.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/support/protocol_bytes.h"

namespace {

using namespace e2e;
using namespace test_bytes;

// A state whose scripted decision waits `wait_ms` and answers (first, second).
std::string state_deciding(std::int32_t wait_ms, std::int32_t first, std::int32_t second) {
  return state_message(second, 1, 0, wait_ms, first);
}

TEST(LateWorker, GetsTheDefaultStepAndNeverReachesALaterOne) {
  scripted_server server;
  child_process agent(SCRIPTED_AGENT_BINARY);
  ASSERT_TRUE(server.accept_agent());
  ASSERT_EQ(server.read(4), HELLO);
  server.send(grid_message());
  ASSERT_EQ(server.read(4), ACK);

  // The late worker wakes 60 ms in, while the next step's decision is open.
  server.send(state_deciding(60, 71, 81));
  EXPECT_EQ(server.read(8), step(4, 0));
  for (std::int32_t i = 2; i <= 4; ++i) {
    server.send(state_deciding(0, 70 + i, 80 + i));
    EXPECT_EQ(server.read(8), step(70 + i, 80 + i)) << "step " << i << " is its own";
  }
  server.send(end_message());
  EXPECT_EQ(server.read_until_close(), "");
  EXPECT_EQ(agent.wait(), 0);
  EXPECT_EQ(agent.output(), "timeout\n");
}

}  // namespace
