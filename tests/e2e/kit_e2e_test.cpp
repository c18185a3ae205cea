// The kits for Python and JavaScript through step-agent-pipe, against a
// scripted server: each player answers with the fold of its view
// (tests/pipe/view_check.py and .js), which the server here computes from
// the values it sent, so every field reaches the kit's view in its place.
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/view_checksum.h"
#include "tests/support/view_values.h"

namespace {

using namespace e2e;
using namespace test_bytes;

struct language {
  const char* name;
  std::vector<std::string> command;
};

const language LANGUAGES[] = {
    {"Python", {"--", "python3", KIT_TESTS "/view_check.py"}},
    {"JavaScript", {"--", "node", KIT_TESTS "/view_check.js"}},
};

// The server's side: the grids, then states of `counts` triples; state
// `slow` (if any) has primary_record[0] = 99, which the players take
// 100 ms over. Returns the steps the agent sent.
struct exchange {
  scripted_server server;
  std::uint32_t grid_sum = view_check::START;
  value_source source{11};

  void start() {
    ASSERT_TRUE(server.accept_agent(10s));
    ASSERT_EQ(server.read(HELLO.size()), HELLO);
    std::vector<std::int32_t> grids = grid_body(source);
    // Values at the ends of the range reach the kits as they are.
    grids[0] = INT32_MIN;
    grids[1] = INT32_MAX;
    server.send(values({1, 0}) + encode_all(grids));
    ASSERT_EQ(server.read(ACK.size()), ACK);
    for (std::int32_t v : grids) grid_sum = view_check::fold(grid_sum, v);
  }

  // Sends state `index` and gives back its fold, as the player should answer it.
  std::string send_state(std::int32_t index, std::int32_t count, bool slow = false) {
    std::vector<std::int32_t> body = state_body(source, count);
    if (slow) body[1] = 99;
    server.send(value(1) + encode_all(body));
    std::uint32_t sum = grid_sum;
    for (std::int32_t v : body) sum = view_check::fold(sum, v);
    sum = view_check::fold(sum, index);
    return step(view_check::step_for(sum, true)[0], view_check::DEADLINE_OK);
  }
};

TEST(Kit, EveryStepSeesTheWholeViewAndItsDeadlineInEachLanguage) {
  for (const language& l : LANGUAGES) {
    SCOPED_TRACE(l.name);
    exchange x;
    child_process pipe(PIPE_BINARY, l.command, output_to::pipe_with_errors);
    ASSERT_NO_FATAL_FAILURE(x.start());
    const std::int32_t counts[] = {3, 0, 2000, 1, 0, 5};
    for (std::int32_t index = 0; index < std::int32_t(std::size(counts)); ++index) {
      SCOPED_TRACE(testing::Message() << "state " << index << ", " << counts[index] << " triples");
      std::string expected = x.send_state(index, counts[index]);
      EXPECT_EQ(x.server.read(size::STEP), expected);
    }
    x.server.send(end_message());
    EXPECT_EQ(x.server.read_until_close(), "");
    EXPECT_EQ(pipe.wait(), 0);
    EXPECT_EQ(pipe.output(), "");
  }
}

// A state bigger than the pipe holds (1 MiB) reaches the kits whole, its
// body through the state file, three times over its two places in it.
TEST(Kit, AStateBiggerThanThePipeReachesTheViewWhole) {
  for (const language& l : LANGUAGES) {
    SCOPED_TRACE(l.name);
    exchange x;
    child_process pipe(PIPE_BINARY, l.command, output_to::pipe_with_errors);
    ASSERT_NO_FATAL_FAILURE(x.start());
    for (std::int32_t index = 0; index < 3; ++index) {
      std::vector<std::int32_t> body = state_body(x.source, 100000);
      x.server.send(value(1) + encode_all(body));
      std::int64_t sum = 0;
      for (std::size_t i = body.size() - 300000; i < body.size(); ++i) sum += body[i];
      EXPECT_EQ(x.server.read(size::STEP), step(std::int32_t(std::uint64_t(sum) & 0x7fffffffu), 1))
          << "state " << index;
    }
    x.server.send(end_message());
    EXPECT_EQ(x.server.read_until_close(), "");
    EXPECT_EQ(pipe.wait(), 0);
    EXPECT_EQ(pipe.output(), "");
  }
}

// State 1 holds the player for 100 ms: it and state 2, which comes while
// the player is busy, get the default; the player then skips state 2 and
// answers state 3 in time, and its late answer to state 1 is dropped. No
// answer to state 2 ever comes: it would be counted too.
TEST(Kit, APlayerThatFallsBehindSkipsToTheNewestState) {
  for (const language& l : LANGUAGES) {
    SCOPED_TRACE(l.name);
    exchange x;
    child_process pipe(PIPE_BINARY, l.command, output_to::pipe_with_errors);
    ASSERT_NO_FATAL_FAILURE(x.start());
    EXPECT_EQ(x.server.read(size::STEP, 0ms), "");
    std::string first = x.send_state(0, 1);
    EXPECT_EQ(x.server.read(size::STEP), first);
    x.send_state(1, 1, true);
    EXPECT_EQ(x.server.read(size::STEP), step(4, 0));
    x.send_state(2, 1);
    EXPECT_EQ(x.server.read(size::STEP), step(4, 0));
    // Their folds (the deadline is the test above's): the player comes to
    // state 3 20 ms into its 40, which its deadline says, and step[1] tells
    // only whether 28 to 39 ms were left.
    std::string third = x.send_state(3, 1);
    EXPECT_EQ(x.server.read(size::STEP).substr(0, 4), third.substr(0, 4));
    std::string fourth = x.send_state(4, 1);
    EXPECT_EQ(x.server.read(size::STEP).substr(0, 4), fourth.substr(0, 4));
    x.server.send(end_message());
    EXPECT_EQ(x.server.read_until_close(), "");
    EXPECT_EQ(pipe.wait(), 0);
    EXPECT_EQ(pipe.output(),
              "timeout\ntimeout\nstep-agent-pipe: 1 answer came after the deadline and was dropped\n");
  }
}

}  // namespace
