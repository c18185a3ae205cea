// The turn loop over the scripted fake network: every state answered with
// exactly one step, and every ending returning 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include "agent/turn_loop.h"
#include "link/connection.h"
#include "tests/fake/fake_socket.h"
#include "tests/support/address_space.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/expected_steps.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/sanitizers.h"
#include "tests/support/timeout_lines.h"

namespace {

using namespace test_bytes;

class TurnLoop : public ::testing::Test {
 protected:
  // server_socket is a global that outlives a test, so it goes back to -1 on both sides and no
  // descriptor number carries over.
  void SetUp() override { server_socket = -1; }
  void TearDown() override { server_socket = -1; }

  void serve(std::string inbound) {
    fake_net::script plan;
    plan.peers.push_back({std::move(inbound)});
    fake_net::reset(plan);
  }

  std::string sent() { return fake_net::connections_outbound().at(0); }
};

TEST_F(TurnLoop, AnswersEveryStateWithOneStepUntilTheServerEnds) {
  const std::int32_t thirds[] = {1, 0, -3, 2};
  std::string inbound = grid_message();
  for (std::int32_t third : thirds) inbound += state_bytes(third, third > 0 ? third : 0);
  // The state after the end message must go unanswered: a reply to it would add a fifth step and
  // break the size check below.
  serve(inbound + end_message() + state_bytes(1, 0));

  capture_stdout out;
  // The set of accepted steps is built from the clock readings around the run, since the second in
  // which a step was chosen is not known here.
  std::int64_t before = expected::now_seconds();
  EXPECT_EQ(run_client(), 0);
  std::int64_t after = expected::now_seconds();

  std::string bytes = sent();
  // Fatal on a mismatch, because the loop below decodes at fixed offsets: step 2 starts two step
  // sizes after HELLO and ACK.
  ASSERT_EQ(bytes.size(), HELLO.size() + ACK.size() + 4 * size::STEP);
  EXPECT_EQ(bytes.substr(0, HELLO.size() + ACK.size()), HELLO + ACK);
  int defaults = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    step_pair got = decode_step(bytes, HELLO.size() + ACK.size() + i * size::STEP);
    bool stock = expected::stock_steps(before, after, thirds[i]).count(got) > 0;
    bool default_step = got == step_pair{4, 0};
    EXPECT_TRUE(stock || default_step) << got[0] << "," << got[1];
    if (default_step) ++defaults;
  }
  printed_text printed = split_timeouts(out.text());
  EXPECT_EQ(printed.rest, "") << "only timeout lines may appear";
  // An upper bound, not an equality: a timeout line needs a {4, 0} among the sent steps, but a {4,
  // 0} may also have been the player's choice.
  EXPECT_LE(printed.timeouts, std::size_t(defaults));
}

TEST_F(TurnLoop, EndsWithoutAStepWhenGridsOrAStateFail) {
  struct row {
    const char* name;
    std::string inbound;
    std::string printed;
    std::string sent;
  };
  std::string state = state_bytes(1, 1);
  // The bytes sent show how far each run got: ACK goes out only after whole grids, so the first
  // two rows stop at HELLO and the third, cut 50 bytes into its state, adds ACK.
  for (const row& r : {row{"grids with status 0", end_message(), "", HELLO},
                       row{"grids cut", grid_message().substr(0, 100),
                           diagnostic::LOST_IN_GRIDS, HELLO},
                       row{"state cut", grid_message() + state.substr(0, 50), diagnostic::LOST,
                           HELLO + ACK}}) {
    SCOPED_TRACE(r.name);
    server_socket = -1;
    serve(r.inbound);
    capture_stdout out;
    EXPECT_EQ(run_client(), 0);
    EXPECT_EQ(out.text(), r.printed);
    EXPECT_EQ(sent(), r.sent);
  }
}

// With the address space nearly full no thread stack fits, nor a copy of a
// large state: the worker cannot start, and the step must go the way of a
// late one instead of crashing.
void decide_without_room(const triples_data& triples) {
  // The limit holds for the whole process, so this runs only in a death test's child; exit code 2
  // means the limit could not be set, 1 a wrong step or wrong output.
  if (!leave_address_space(2 << 20)) _exit(2);
  capture_stdout out;
  step_pair step = decide_in_time({0, 0, 1, 0, 0}, {}, triples, step_context{});
  bool ok = step == step_pair{4, 0} && out.text() == diagnostic::TIMEOUT_LINE;
  _exit(ok ? 0 : 1);
}

TEST(TurnLoopDeathTest, RefusedThreadSendsTheDefaultStep) {
  if (SANITIZED) GTEST_SKIP() << "sanitizers need more address space than the limit leaves";
#ifdef TESTS_EMULATED
  GTEST_SKIP() << "qemu-user accepts an address-space limit but does not apply it";
#endif
  EXPECT_EXIT(decide_without_room({}), ::testing::ExitedWithCode(0), "");
}

TEST(TurnLoopDeathTest, AStateTooLargeToCopySendsTheDefaultStep) {
  if (SANITIZED) GTEST_SKIP() << "sanitizers need more address space than the limit leaves";
#ifdef TESTS_EMULATED
  GTEST_SKIP() << "qemu-user accepts an address-space limit but does not apply it";
#endif
  // Built before the limit applies: 1,048,576 triples of 12 bytes do not fit a second time in the
  // 2 MiB that is left.
  triples_data triples(1 << 20, {1, 2, 3});  // 12 MiB
  EXPECT_EXIT(decide_without_room(triples), ::testing::ExitedWithCode(0), "");
}

}  // namespace
