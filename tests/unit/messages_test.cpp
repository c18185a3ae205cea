// The three exchanges of the protocol against a scripted server: layouts,
// what each failure prints, and whether the connection survives it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "link/connection.h"
#include "link/messages.h"
#include "tests/fake/fake_socket.h"
#include "tests/support/address_space.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/sanitizers.h"

namespace {

using namespace test_bytes;
using namespace diagnostic;

// Runs receive_grids, receive_state and send_step over a fake socket scripted per case, then
// compares the buffers, the bytes sent, the printed text and whether the connection is still open.
// serve() installs the script; the receive calls connect and greet by themselves when
// server_socket is -1, while send_step needs connect_and_greet first. The helper here presets
// extra, so that a test can tell whether a header was decoded.
state_message with_extra(std::int32_t extra) {
  state_message s;
  s.extra = extra;
  return s;
}

// server_socket is a global that outlives a test, so it goes back to -1 before and after each one.
// serve() leaves it alone, which is why loops that call serve() again set it to -1 themselves.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override { server_socket = -1; }
  void TearDown() override { server_socket = -1; }

  // One server that sends `inbound` and then closes.
  void serve(std::string inbound, int sends_accepted = -1) {
    fake_net::script plan;
    // With the default of -1 both the greeting and the acknowledgement go out; 1 lets the greeting
    // through and fails the send after it.
    plan.peers.push_back({std::move(inbound), sends_accepted});
    fake_net::reset(plan);
  }

  std::string sent() { return fake_net::connections_outbound().at(0); }
  // Asks both the fake and the global, so a socket left open after the global was reset doesn't
  // pass for a live connection.
  bool connection_open() { return fake_net::open_socket_count() == 1 && server_socket != -1; }

  grids_message grids;
  state_message message = with_extra(-1);
  // These references alias the two messages, so they show what the latest receive wrote; they are
  // declared after the objects they bind to.
  grid_a_data& grid_a = grids.grid_a;
  grid_b_data& grid_b = grids.grid_b;
  std::int32_t& extra = message.extra;
  record_data& record = message.primary_record;
  secondary_data& secondary = message.secondary_records;
  pairs_data& pairs = message.pairs;
  triples_data& triples = message.triples;

  // True means stop: an end message, a broken state or no connection. receive_grids has the
  // opposite sense, where true means the grids arrived and were acknowledged.
  bool state() { return receive_state(message); }
};

TEST_F(Messages, GridsArriveRowByRowAndAreAcknowledged) {
  serve(grid_message(1000));
  capture_stdout out;
  ASSERT_TRUE(receive_grids(grids));
  EXPECT_EQ(grid_a[0][0], 1000);
  EXPECT_EQ(grid_a[0][16], 1016);
  EXPECT_EQ(grid_a[1][0], 1017);
  // grid_a has 16 rows of 17 values and grid_b 17 rows of 16, so grid_a ends at 1271 and grid_b
  // runs from 1272 to 1543.
  EXPECT_EQ(grid_a[15][16], 1000 + 16 * 17 - 1);
  EXPECT_EQ(grid_b[0][0], 1000 + 16 * 17);
  EXPECT_EQ(grid_b[16][15], 1000 + 2 * 16 * 17 - 1);
  EXPECT_EQ(sent(), HELLO + ACK);
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(connection_open());
}

TEST_F(Messages, GridsWithStatusZeroEndQuietlyWithoutAcknowledgement) {
  // Whole grids follow the end message, so a read that went on past status 0 would find a body to
  // acknowledge, and the check on sent() would fail.
  serve(end_message() + grid_message());
  capture_stdout out;
  EXPECT_FALSE(receive_grids(grids));
  EXPECT_EQ(sent(), HELLO);
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(connection_open());
}

TEST_F(Messages, GridsCutShortPrintOnceCloseAndKeepWhatArrived) {
  std::string full = grid_message(1000);
  // Two bytes into grid_b[1][4].
  const std::size_t inside_grid_b = offset::GRID_B + 4 * 20 + 2;
  // In order: no bytes, one byte into extra, a header without a body, a cut inside grid_b, and a
  // body that lacks its last byte.
  for (std::size_t cut : {offset::STATUS, offset::EXTRA + 1, offset::GRID_A, inside_grid_b,
                          full.size() - 1}) {
    SCOPED_TRACE(cut);
    server_socket = -1;
    // Cleared so that the 0 expected at grid_b[1][4] can't be hidden by values from an earlier
    // pass.
    grid_b = {};
    serve(full.substr(0, cut));
    capture_stdout out;
    EXPECT_FALSE(receive_grids(grids));
    EXPECT_EQ(out.text(), LOST_IN_GRIDS);
    EXPECT_EQ(server_socket, -1);
    EXPECT_EQ(fake_net::open_socket_count(), 0);
    EXPECT_EQ(sent(), HELLO);
    if (cut == inside_grid_b) {
      EXPECT_EQ(grid_b[1][3], 1000 + 16 * 17 + 19) << "values before the cut stay";
      EXPECT_EQ(grid_b[1][4], 0);
    }
  }
}

TEST_F(Messages, UnsentAcknowledgementPrintsAndKeepsTheConnection) {
  // The one accepted send is the greeting, so the grids arrive whole and the acknowledgement
  // fails. Unlike a cut receive, this leaves the socket open.
  serve(grid_message(), 1);
  capture_stdout out;
  EXPECT_FALSE(receive_grids(grids));
  EXPECT_EQ(out.text(), LOST);
  EXPECT_TRUE(connection_open());
}

TEST_F(Messages, NoConnectionAfterFourGreetingsMeansNoGridsAndNoState) {
  for (bool grid_exchange : {true, false}) {
    fake_net::script plan;
    // Each of the four peers refuses its first send, so no greeting gets through and the agent
    // gives up after the fourth.
    plan.peers.assign(4, fake_net::peer{"", 0});
    fake_net::reset(plan);
    capture_stdout out;
    if (grid_exchange) {
      EXPECT_FALSE(receive_grids(grids));
    } else {
      EXPECT_TRUE(state());
    }
    EXPECT_EQ(out.text(), GAVE_UP);
    EXPECT_EQ(server_socket, -1);
  }
}

TEST_F(Messages, StateFillsEveryBufferInOrder) {
  // The arguments are the record's third value, the count, extra, and the record's first two
  // values. The secondary records and pairs count up from 100 to 122, and the triples from 500.
  serve(state_bytes(3, 2, 42, 11, 12));
  ASSERT_FALSE(state());
  EXPECT_EQ(extra, 42);
  EXPECT_EQ(record, (record_data{11, 12, 3, 0, 0}));
  EXPECT_EQ(secondary[0][0], 100);
  EXPECT_EQ(secondary[2][4], 114);
  EXPECT_EQ(pairs[0], (std::array<std::int32_t, 2>{115, 116}));
  EXPECT_EQ(pairs[3][1], 122);
  ASSERT_EQ(triples.size(), 2u);
  EXPECT_EQ(triples[0], (triple_entry{500, 501, 502}));
  EXPECT_EQ(triples[1], (triple_entry{503, 504, 505}));
  EXPECT_EQ(sent(), HELLO) << "a state is answered by the loop, not here";
}

TEST_F(Messages, CountSetsTheNumberOfTriplesEachTime) {
  serve(state_bytes(0, 5) + state_bytes(0, 0) + state_bytes(0, 2));
  ASSERT_FALSE(state());
  EXPECT_EQ(triples.size(), 5u);
  ASSERT_FALSE(state());
  EXPECT_TRUE(triples.empty()) << "a state with count 0 is 124 bytes";
  // The state before left the vector empty, so it is refilled with five stale entries: the next
  // state must replace them and shrink the vector to two, not append.
  triples.assign(5, triple_entry{-1, -1, -1});
  ASSERT_FALSE(state());
  ASSERT_EQ(triples.size(), 2u);
  EXPECT_EQ(triples[1], (triple_entry{503, 504, 505}));
  EXPECT_TRUE(connection_open());
}

// A state costs a receive for its header, one for the rest of its fixed
// part, and a few for its triples however many there are; the grids one for
// their header and one for their body.
TEST_F(Messages, MessagesTakeAFewReceivesWhateverTheirCount) {
  struct row {
    std::int32_t count;
    std::size_t most_receives;
  };
  // Each limit includes two receives for the header and fixed part. 20000 triples are 240000 bytes
  // and get eight more, so reading entry by entry would fail at once.
  for (const row& r : {row{0, 2}, row{20, 3}, row{20000, 10}}) {
    SCOPED_TRACE(r.count);
    server_socket = -1;
    serve(grid_message() + state_bytes(1, r.count) + end_message());
    ASSERT_TRUE(receive_grids(grids));
    // Marks where the log of calls stands after the grids, so that the letters after it belong to
    // this one state; each must be v, a receive.
    std::size_t before = fake_net::call_kinds().size();
    ASSERT_FALSE(state());
    std::string kinds = fake_net::call_kinds().substr(before);
    EXPECT_EQ(kinds.find_first_not_of('v'), std::string::npos) << kinds;
    EXPECT_LE(kinds.size(), r.most_receives);
    EXPECT_EQ(triples.size(), std::size_t(r.count));
    EXPECT_TRUE(state()) << "the end message is still whole";
  }
  EXPECT_EQ(fake_net::call_kinds().substr(0, 5), "rcnsv") << "greeting, then a receive";
}

TEST_F(Messages, StatusZeroStopsQuietlyAfterTakingExtra) {
  serve(end_message(99));
  capture_stdout out;
  EXPECT_TRUE(state());
  EXPECT_EQ(extra, 99);
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(connection_open());
}

TEST_F(Messages, BrokenStatesStopWithOneMessageAndClose) {
  std::string full = state_bytes(1, 3);
  struct row {
    const char* name;
    std::string inbound;
  };
  // The first six rows are cut short. The negative count comes in a complete message and still has
  // to end as a lost connection, and the huge count promises entries that the server closes
  // without sending.
  for (const row& r : {row{"nothing", ""}, row{"inside the header", full.substr(0, offset::EXTRA + 2)},
                       row{"inside the record", full.substr(0, offset::PRIMARY_RECORD + 7)},
                       row{"before the count", full.substr(0, offset::COUNT)},
                       row{"inside a triple", full.substr(0, offset::TRIPLES + 6)},
                       row{"one byte short", full.substr(0, full.size() - 1)},
                       row{"negative count", state_bytes(1, -1)},
                       row{"huge count", with_count(state_bytes(1, 2), 2147483647)}}) {
    SCOPED_TRACE(r.name);
    server_socket = -1;
    extra = -1;
    serve(r.inbound);
    capture_stdout out;
    EXPECT_TRUE(state());
    EXPECT_EQ(out.text(), LOST);
    EXPECT_EQ(server_socket, -1);
    EXPECT_EQ(fake_net::open_socket_count(), 0);
    if (r.inbound.size() < size::HEADER) {
      EXPECT_EQ(extra, -1) << "no header, no extra";
    }
  }
}

TEST_F(Messages, HugeCountCostsOnlyWhatArrives) {
  serve(with_count(state_bytes(1, 2), 2147483647));
  capture_stdout out;
  EXPECT_TRUE(state());
  // Two entries arrive, so the vector stays small; reserving for the announced count at 12 bytes
  // each would ask for about 24 GiB.
  EXPECT_LE(triples.capacity(), 16u);
}

// A count near 2^31 that the server does back with entries: on 32 bits the
// memory runs out long before its last one. The read ends as a cut does,
// not the agent.
using MessagesDeathTest = Messages;

TEST_F(MessagesDeathTest, EntriesBeyondTheMemoryEndTheReadAsACutDoes) {
  if (SANITIZED) GTEST_SKIP() << "sanitizers need more address space than the limit leaves";
#ifdef TESTS_EMULATED
  GTEST_SKIP() << "qemu-user accepts an address-space limit but does not apply it";
#endif
  serve(with_count(state_bytes(1, 2 << 20), 2147483647));  // 24 MiB of entries
  // The limit is set in a child process, so it can't starve later tests. It leaves 16 MiB for 24
  // MiB of entries; exit code 2 means the limit couldn't be set, and 1 that the read ended in the
  // wrong way.
  EXPECT_EXIT(
      {
        connect_and_greet(0);  // the fake connection takes its copy of the bytes
        capture_stdout out;
        if (!leave_address_space(16 << 20)) _exit(2);
        bool stopped = state();
        _exit(stopped && !connection_open() && out.text() == LOST ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Messages, StepIsEightBytesInOrder) {
  serve("");
  connect_and_greet(0);
  capture_stdout out;
  send_step({3, -2});
  EXPECT_EQ(sent(), HELLO + step(3, -2));
  EXPECT_EQ(out.text(), "");
}

TEST_F(Messages, StepFailuresAreStreamLinesAndLeaveTheConnection) {
  {
    // Nothing has connected yet, so the step fails for want of a socket, and send_step doesn't
    // open one.
    capture_stdout out;
    send_step({1, 1});
    EXPECT_EQ(out.text(), stream_line(NOT_CONNECTED));
  }
  // The greeting uses up the one accepted send, so the step is the send that fails.
  serve("", 1);
  connect_and_greet(0);
  capture_stdout out;
  send_step({1, 1});
  EXPECT_EQ(out.text(), stream_line(LOST));
  EXPECT_TRUE(connection_open());
}

}  // namespace
