// Connecting, greeting and the exact-length transfers, against the scripted
// fake network: the failures real TCP cannot produce on demand.
#include <gtest/gtest.h>

#include "agent/turn_loop.h"
#include "link/connection.h"
#include "tests/fake/fake_socket.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"

namespace {

using test_bytes::HELLO;

// server_socket outlives a single test, so it is put back to -1, the value for no connection, on
// both sides of each one. Otherwise a test that leaves a connection open would hand its socket to
// the next.
class Connection : public ::testing::Test {
 protected:
  void SetUp() override { server_socket = -1; }
  void TearDown() override { server_socket = -1; }
};

// Gives n peers that all behave like `each`; left out, it is a default peer, which accepts the
// greeting.
fake_net::script with_peers(int n, fake_net::peer each = {}) {
  fake_net::script plan;
  plan.peers.assign(std::size_t(n), each);
  return plan;
}

TEST_F(Connection, OpenFailsQuietlyAndLeavesNothingBehind) {
  struct row {
    const char* name;
    fake_net::script plan;
  };
  // Each script fails at a later stage than the one before, so there is more to release each time.
  // no_connect needs as many failures as addresses, 3 and 3, or one address would be left to
  // accept.
  fake_net::script no_resolve, no_create, no_connect;
  no_resolve.failed_resolves = 1;
  no_create.failed_creates = 1;
  no_connect.addresses = 3;
  no_connect.failed_connects = 3;
  for (row r : {row{"resolve", no_resolve}, row{"create", no_create},
                row{"every connect", no_connect}}) {
    SCOPED_TRACE(r.name);
    // Reset for every row, so that the counts of open sockets and address lists belong to that row
    // alone.
    fake_net::reset(r.plan);
    capture_stdout out;
    EXPECT_EQ(open_connection(SERVER_HOST, SERVER_SERVICE), -1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(fake_net::open_socket_count(), 0);
    EXPECT_EQ(fake_net::live_address_lists(), 0);
    EXPECT_EQ(server_socket, -1);
  }
}

TEST_F(Connection, OpenTakesTheFirstAddressThatAccepts) {
  fake_net::script plan = with_peers(1);
  // Two of three addresses refuse, so only the last can accept; the single socket counted below
  // shows that it was reused after each refusal.
  plan.addresses = 3;
  plan.failed_connects = 2;
  fake_net::reset(plan);
  std::int32_t socket = open_connection(SERVER_HOST, SERVER_SERVICE);
  EXPECT_NE(socket, -1);
  EXPECT_EQ(fake_net::sockets().size(), 1u) << "one socket serves every address";
  EXPECT_EQ(fake_net::live_address_lists(), 0);
  EXPECT_EQ(server_socket, -1) << "open_connection leaves server_socket alone";
}

TEST_F(Connection, KeepsTryingUntilAServerAcceptsThenGreetsOnce) {
  fake_net::script plan = with_peers(1);
  // Ten failed look-ups and creations are already more than the four connections after which a
  // failing greeting gives up in the next test, so failures to open must not count towards that
  // limit.
  plan.failed_resolves = 5;
  plan.failed_creates = 5;
  plan.failed_connects = 5;
  fake_net::reset(plan);
  capture_stdout out;
  connect_and_greet(0);
  EXPECT_NE(server_socket, -1);
  EXPECT_EQ(fake_net::connections_outbound(), std::deque<std::string>{HELLO});
  EXPECT_EQ(fake_net::open_socket_count(), 1);
  EXPECT_EQ(out.text(), "");
}

TEST_F(Connection, GivesUpAfterTheGreetingFailsOnFourFreshConnections) {
  fake_net::peer refuses;
  // The connection opens but takes no send, so the greeting itself fails. Four sockets made and
  // none open at the end means that each was closed before the agent gave up.
  refuses.sends_accepted = 0;
  fake_net::reset(with_peers(4, refuses));
  capture_stdout out;
  connect_and_greet(0);
  EXPECT_EQ(server_socket, -1);
  EXPECT_EQ(out.text(), diagnostic::GAVE_UP);
  EXPECT_EQ(fake_net::sockets().size(), 4u);
  EXPECT_EQ(fake_net::open_socket_count(), 0);
}

TEST_F(Connection, GreetingThatFailsTwiceSucceedsOnTheThirdConnection) {
  fake_net::peer refuses;
  refuses.sends_accepted = 0;
  fake_net::script plan = with_peers(2, refuses);
  // Adds a default peer after the two that refuse, so the third connection is the first that can
  // take the greeting.
  plan.peers.emplace_back();
  fake_net::reset(plan);
  capture_stdout out;
  connect_and_greet(0);
  EXPECT_NE(server_socket, -1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(fake_net::connections_outbound().back(), HELLO);
  EXPECT_EQ(fake_net::open_socket_count(), 1);
  EXPECT_EQ(fake_net::sockets().size(), 3u);
}

TEST_F(Connection, TransfersGoOnThroughPiecesAndInterruptions) {
  fake_net::peer choppy;
  choppy.inbound = "abcdefgh";
  // Pieces of 3 split 8 bytes into at least three calls each way, 3 + 3 + 2, so one call can never
  // finish a transfer.
  choppy.send_piece = 3;
  choppy.receive_piece = 3;
  choppy.interrupt_first = true;
  fake_net::reset(with_peers(1, choppy));
  std::int32_t socket = open_connection(SERVER_HOST, SERVER_SERVICE);
  ASSERT_TRUE(send_exact(socket, 8, "12345678"));
  EXPECT_EQ(fake_net::connections_outbound().front(), "12345678");
  char got[8];
  // An assertion that stops the test, because got is not initialised and must not be compared
  // unless all 8 bytes arrived.
  ASSERT_TRUE(recv_exact(socket, 8, got));
  EXPECT_EQ(std::string(got, 8), "abcdefgh");
}

TEST_F(Connection, TransfersFailOnCloseOrError) {
  fake_net::peer short_then_close;
  // Five bytes arrive where eight are asked for, so recv_exact must report failure and not a short
  // success.
  short_then_close.inbound = "12345";
  short_then_close.sends_accepted = 0;
  fake_net::reset(with_peers(1, short_then_close));
  std::int32_t socket = open_connection(SERVER_HOST, SERVER_SERVICE);
  char got[8];
  EXPECT_FALSE(recv_exact(socket, 8, got));
  EXPECT_FALSE(send_exact(socket, 4, "abcd"));
}

TEST_F(Connection, FailedLibraryStartUpIsPrintedAndEndsTheAgentAtOnce) {
  fake_net::script plan;
  plan.start_code = 10091;
  fake_net::reset(plan);
  // Has to be in place before the socket_library is made, since its constructor prints the
  // failure.
  capture_stdout out;
  socket_library runtime;
  EXPECT_EQ(out.text(), diagnostic::LIBRARY_FAILED + "10091") << "a formatted print, no line end";
  EXPECT_FALSE(runtime.started());
  // run_agent must see that the library has not started and return 1; the empty call list below
  // covers the constructor and this call together.
  EXPECT_EQ(run_agent(runtime), 1);
  EXPECT_EQ(fake_net::call_kinds(), "") << "no socket call after a failed start-up";
}

TEST_F(Connection, StartedLibraryIsSilent) {
  fake_net::reset({});
  capture_stdout out;
  socket_library runtime;
  EXPECT_TRUE(runtime.started());
  EXPECT_EQ(out.text(), "");
}

}  // namespace
