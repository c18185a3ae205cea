// The real agent with the server's stream cut after byte k, for every field
// boundary of the grid message and of a full state and the bytes either side
// of each: the run must end with status 0 and exactly the message of the
// operation that was reading when the cut came.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/harness.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"

namespace {

using namespace e2e;
using namespace test_bytes;

// Offsets where a field starts or ends, within one message; the state has
// two triples.
const std::size_t GRID_FIELDS[] = {offset::STATUS, offset::EXTRA, offset::GRID_A, offset::GRID_B,
                                   size::GRID_MESSAGE};
const std::size_t STATE_FIELDS[] = {offset::STATUS,
                                    offset::EXTRA,
                                    offset::PRIMARY_RECORD,
                                    offset::SECONDARY_RECORDS,
                                    offset::PAIRS,
                                    offset::COUNT,
                                    offset::TRIPLES,
                                    offset::TRIPLES + size::TRIPLE,
                                    offset::TRIPLES + 2 * size::TRIPLE};

std::set<std::size_t> cut_points() {
  std::set<std::size_t> cuts;
  auto around = [&](std::size_t base, std::size_t at) {
    for (std::size_t c = at > 0 ? at - 1 : 0; c <= at + 1; ++c)
      if (base + c > 0) cuts.insert(base + c);  // the empty stream is another test's
  };
  for (std::size_t at : GRID_FIELDS) around(0, at);
  for (std::size_t at : STATE_FIELDS) around(size::GRID_MESSAGE, at);
  return cuts;
}

TEST(CutStream, EachCutEndsWithTheReadersMessage) {
  const std::string grids = grid_message();
  const std::string state = state_bytes(1, 2);
  ASSERT_EQ(state.size(), STATE_FIELDS[std::size(STATE_FIELDS) - 1]);
  const std::string stream = grids + state;
  for (std::size_t cut : cut_points()) {
    SCOPED_TRACE(testing::Message() << "cut after byte " << cut);
    scripted_server server;
    agent_process agent;
    ASSERT_TRUE(server.accept_agent());
    ASSERT_EQ(server.read(HELLO.size()), HELLO);
    // The agent's own bytes are read before the close, so that it ends in an
    // orderly close and not a reset.
    server.send(stream.substr(0, std::min(cut, grids.size())));
    if (cut >= grids.size()) {
      ASSERT_EQ(server.read(ACK.size()), ACK);
      server.send(stream.substr(grids.size(), cut - grids.size()));
    }
    bool whole_state = cut >= stream.size();
    if (whole_state) {
      EXPECT_EQ(server.read(size::STEP).size(), size::STEP) << "a whole state is answered";
    }
    server.close_connection();
    EXPECT_EQ(agent.wait(), 0);
    std::string printed = agent.output();
    if (whole_state && printed.rfind(diagnostic::TIMEOUT_LINE, 0) == 0)
      printed.erase(0, diagnostic::TIMEOUT_LINE.size());
    EXPECT_EQ(printed, cut < grids.size() ? diagnostic::LOST_IN_GRIDS : diagnostic::LOST);
  }
}

}  // namespace
