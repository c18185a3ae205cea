// A player sees the whole of every message in its view, and the deadline the
// loop keeps: agent_view_check answers each state with a fold of its view,
// which the server here computes from the values it sent.
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/view_checksum.h"
#include "tests/support/view_values.h"

namespace {

using namespace e2e;
using namespace test_bytes;

TEST(View, EveryStepSeesTheGridsItsWholeStateItsIndexAndItsDeadline) {
  scripted_server server;
  child_process agent(VIEW_CHECK_AGENT_BINARY);
  ASSERT_TRUE(server.accept_agent());
  ASSERT_EQ(server.read(HELLO.size()), HELLO);

  value_source source{7};
  std::vector<std::int32_t> grids = grid_body(source);
  server.send(values({1, 0}) + encode_all(grids));
  ASSERT_EQ(server.read(ACK.size()), ACK);
  std::uint32_t grid_sum = view_check::START;
  for (std::int32_t v : grids) grid_sum = view_check::fold(grid_sum, v);

  const std::int32_t counts[] = {3, 0, 2000, 1, 0, 5};
  for (std::int32_t index = 0; index < std::int32_t(std::size(counts)); ++index) {
    SCOPED_TRACE(testing::Message() << "state " << index << ", " << counts[index] << " triples");
    std::vector<std::int32_t> body = state_body(source, counts[index]);
    server.send(value(1) + encode_all(body));
    std::uint32_t sum = grid_sum;
    for (std::int32_t v : body) sum = view_check::fold(sum, v);
    sum = view_check::fold(sum, index);
    EXPECT_EQ(server.read(size::STEP), step(view_check::step_for(sum, true)[0], view_check::DEADLINE_OK));
  }
  server.send(end_message());
  EXPECT_EQ(server.read_until_close(), "");
  EXPECT_EQ(agent.wait(), 0);
  EXPECT_EQ(agent.output(), "");
}

}  // namespace
