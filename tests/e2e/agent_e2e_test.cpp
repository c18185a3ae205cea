// The real agent binary against a scripted server on localhost 8888: every
// byte it sends, everything it prints, and its exit status.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/expected_steps.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/sanitizers.h"
#include "tests/support/timeout_lines.h"

namespace {

using namespace e2e;
using namespace test_bytes;
using namespace diagnostic;

// A server that has taken the agent's greeting.
struct match {
  // Members are built in the order they are declared, so the server is there before the agent;
  // WaitsForAServerThatStartsLate turns that order round.
  scripted_server server;
  agent_process agent;

  // A failed ASSERT leaves only this function; the test that called it goes on with the failure
  // recorded.
  void greeted() {
    ASSERT_TRUE(server.accept_agent());
    ASSERT_EQ(server.read(HELLO.size()), HELLO);
  }
  void playing() {
    greeted();
    server.send(grid_message());
    ASSERT_EQ(server.read(ACK.size()), ACK);
  }
};

TEST(Agent, AnswersEveryStateOnceAndOnTime) {
  match m;
  m.playing();
  EXPECT_EQ(m.server.read(1, 100ms), "") << "nothing between acknowledgement and step";
  int defaults = 0;
  for (int i = 0; i < 12; ++i) {
    // Runs through -1, 0 and 1, while i % 4 gives counts from 0 to 3, so all twelve pairs of the
    // two come up once.
    std::int32_t third = i % 3 - 1;
    auto sent_at = std::chrono::steady_clock::now();
    // The expected steps depend on the clock's second, which may change while the agent decides,
    // so the second is read on both sides and either one's step is accepted.
    std::int64_t before = expected::now_seconds();
    m.server.send(state_bytes(third, i % 4));
    std::string bytes = m.server.read(size::STEP);
    // Counted from before the send, so transit only adds to it and the 40 ms floor holds on a slow
    // machine too.
    auto latency = std::chrono::steady_clock::now() - sent_at;
    std::int64_t after = expected::now_seconds();
    ASSERT_EQ(bytes.size(), size::STEP);
    step_pair step = decode_step(bytes);
    bool stock = expected::stock_steps(before, after, third).count(step) > 0;
    bool default_step = step == step_pair{4, 0};
    EXPECT_TRUE(stock || default_step) << step[0] << "," << step[1];
    if (default_step) ++defaults;
    EXPECT_GE(latency, milliseconds(40)) << "the deadline is a floor";
    EXPECT_EQ(m.server.read(1, 5ms), "") << "exactly one step per state";
  }
  m.server.send(end_message());
  EXPECT_EQ(m.server.read_until_close(), "");
  EXPECT_EQ(m.agent.wait(), 0);
  printed_text printed = split_timeouts(m.agent.output());
  EXPECT_EQ(printed.rest, "") << "only timeout lines may appear";
  // Not an equality, because the player may choose (4, 0) itself, and then no timeout line goes
  // with it.
  EXPECT_LE(printed.timeouts, std::size_t(defaults));
}

TEST(Agent, StatusZeroEndsTheRunQuietly) {
  for (bool in_grids : {true, false}) {
    SCOPED_TRACE(in_grids ? "grids" : "state");
    match m;
    if (in_grids) {
      m.greeted();
    } else {
      m.playing();
    }
    // The grids behind the end message are bait: an agent that read on could acknowledge them, and
    // the next check would see it.
    m.server.send(end_message(5) + grid_message());
    EXPECT_EQ(m.server.read_until_close(), "") << "no acknowledgement, no step";
    EXPECT_EQ(m.agent.wait(), 0);
    EXPECT_EQ(m.agent.output(), "");
  }
}

TEST(Agent, ConnectionCutEndsTheRunWithTheReadersMessage) {
  std::string state = state_bytes(1, 2);
  struct row {
    const char* name;
    bool after_grids;
    std::string partial;
    std::string printed;
  };
  // Every row but the last stops inside a message. The last sends a state with a count of -1,
  // which has to end the run with the same message as a cut connection.
  for (const row& r : {row{"inside the grid header", false, grid_message().substr(0, offset::EXTRA), LOST_IN_GRIDS},
                       row{"inside the grids", false, grid_message().substr(0, 1500), LOST_IN_GRIDS},
                       row{"inside a state header", true, state.substr(0, offset::EXTRA - 1), LOST},
                       row{"inside a state body", true, state.substr(0, offset::SECONDARY_RECORDS + 32), LOST},
                       row{"negative count", true, state_bytes(1, -1), LOST}}) {
    SCOPED_TRACE(r.name);
    match m;
    if (r.after_grids) {
      m.playing();
    } else {
      m.greeted();
    }
    m.server.send(r.partial);
    m.server.close_connection();
    EXPECT_EQ(m.agent.wait(), 0);
    EXPECT_EQ(m.agent.output(), r.printed);
  }
}

TEST(Agent, HugeCountCostsOnlyTheEntriesThatArrive) {
  if (agent_process::launched()) GTEST_SKIP() << "the process is the launcher's, and so its memory";
  match m;
  m.playing();
  // The count promises 2147483647 entries while two are there, so memory reserved and touched for
  // the count would run to gigabytes.
  std::string state = with_count(state_bytes(1, 2), 2147483647);
  m.server.send(state);
  std::this_thread::sleep_for(300ms);  // the agent now waits for entry three
  // The peak, not the present size, so memory that was taken and given back shows as well.
  long peak = m.agent.peak_resident_kib();
  EXPECT_GT(peak, 0);
  if (!SANITIZED) {
    EXPECT_LT(peak, 16 * 1024) << "KiB; sanitizers' own memory would not be the agent's";
  }
  EXPECT_EQ(m.server.read(1, 10ms), "") << "no step for a state that never came whole";
  m.server.close_connection();
  EXPECT_EQ(m.agent.wait(), 0);
  EXPECT_EQ(m.agent.output(), LOST);
}

TEST(Agent, StepSentToAClosedServerIsReportedNotFatal) {
  match m;
  m.playing();
  // Both states are sent before the close, so the agent still has states to answer when its peer
  // is gone.
  m.server.send(state_bytes(1, 0) + state_bytes(1, 0));
  m.server.close_connection();
  EXPECT_EQ(m.agent.wait(), 0) << "a closed peer must not kill the agent";
  // Interleaved "timeout" lines would be legal on a loaded machine; the two
  // failures are the point.
  EXPECT_EQ(split_timeouts(m.agent.output()).rest, stream_line(LOST) + LOST);
}

TEST(Agent, WaitsForAServerThatStartsLate) {
  agent_process agent;
  // Long enough that the agent's first attempt to connect finds no server; it has to keep trying
  // instead of giving up.
  std::this_thread::sleep_for(300ms);
  scripted_server server;
  ASSERT_TRUE(server.accept_agent());
  EXPECT_EQ(server.read(HELLO.size()), HELLO);
  server.send(end_message());
  EXPECT_EQ(agent.wait(), 0);
  EXPECT_EQ(agent.output(), "");
}

}  // namespace
