// Every fallible socket call of a whole exchange, made to fail one at a
// time. A short exchange is first played cleanly while the fake network
// counts its calls; then it is played once more for each call, with just that
// call failing, and must end as the failure tables of the link say.
#include <gtest/gtest.h>

#include "agent/turn_loop.h"
#include "link/connection.h"
#include "link/messages.h"
#include "tests/fake/fake_socket.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/timeout_lines.h"

namespace {

using namespace test_bytes;
using namespace diagnostic;

constexpr int STATES = 3;

// Greeting, grids, three states and the end, served on two connections so
// that a failed greeting can be retried.
fake_net::script exchange(long fail_call) {
  std::string stream = grid_message() + state_bytes(1, 0) + state_bytes(0, 2) +
                       state_bytes(3, 1) + end_message();
  fake_net::script plan;
  plan.peers.assign(2, fake_net::peer{stream});
  plan.fail_call = fail_call;
  return plan;
}

// How many fallible calls had been made when each operation returned.
struct marks {
  std::size_t grids = 0;
  std::vector<std::size_t> states, steps;
};

std::size_t calls() { return fake_net::call_kinds().size(); }

// The turn loop without its deadline: the same operations in the same order,
// with step i sent as (i, 1).
marks drive() {
  marks m;
  grids_message grids;
  bool playing = receive_grids(grids);
  m.grids = calls();
  state_message state;
  for (std::int32_t i = 0; playing; ++i) {
    playing = receive_state(state) == STATE_CONTINUE;
    m.states.push_back(calls());
    if (!playing) break;
    send_step({i, 1});
    m.steps.push_back(calls());
  }
  return m;
}

struct run_end {
  std::string printed;
  bool left_open;
  std::string sent;  // on the last connection made
};

std::string steps_except(int missing) {
  std::string out;
  for (int i = 0; i < STATES; ++i)
    if (i != missing) out += step(i, 1);
  return out;
}

std::string first_steps(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += step(i, 1);
  return out;
}

// What failing call k (counting from 1) must lead to, read off the clean run.
run_end expected(std::size_t k, const marks& clean, const std::string& kinds) {
  char kind = kinds[k - 1];
  run_end whole{"", true, HELLO + ACK + steps_except(-1)};
  if (k <= kinds.find('v')) return whole;  // a retried connect, or a greeting on a new connection
  if (k <= clean.grids)
    return kind == 's' ? run_end{LOST, true, HELLO} : run_end{LOST_IN_GRIDS, false, HELLO};
  for (int i = 0; i <= STATES; ++i) {
    if (k <= clean.states[std::size_t(i)]) return {LOST, false, HELLO + ACK + first_steps(i)};
    if (i < STATES && k <= clean.steps[std::size_t(i)])
      return {stream_line(LOST), true, HELLO + ACK + steps_except(i)};
  }
  ADD_FAILURE() << "call " << k << " lies beyond the clean run";
  return whole;
}

// Each test starts from the clean run: where each operation's calls end,
// and the kind of every call.
class Torture : public ::testing::Test {
 protected:
  void SetUp() override {
    server_socket = -1;
    fake_net::reset(exchange(0));
    capture_stdout quiet;
    clean = drive();
    kinds = fake_net::call_kinds();
  }
  void TearDown() override { server_socket = -1; }

  // Replays the exchange with call k failing, from a closed connection.
  void fail_call(std::size_t k) {
    server_socket = -1;
    fake_net::reset(exchange(long(k)));
  }

  marks clean;
  std::string kinds;
};

TEST_F(Torture, EveryFailingCallEndsAsTheTablesSay) {
  ASSERT_EQ(clean.states.size(), std::size_t(STATES + 1));
  ASSERT_EQ(fake_net::connections_outbound().back(), HELLO + ACK + steps_except(-1));

  for (std::size_t k = 1; k <= kinds.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "call " << k << " of " << kinds.size() << " ('"
                                    << kinds[k - 1] << "') fails");
    fail_call(k);
    capture_stdout out;
    drive();
    run_end want = expected(k, clean, kinds);
    EXPECT_EQ(out.text(), want.printed);
    EXPECT_EQ(server_socket != -1, want.left_open);
    EXPECT_EQ(fake_net::open_socket_count(), want.left_open ? 1 : 0);
    EXPECT_EQ(fake_net::live_address_lists(), 0);
    EXPECT_EQ(fake_net::connections_outbound().back(), want.sent);
    if (HasFailure()) break;  // one broken path is enough to read
  }
}

// A few of the same runs through the real turn loop, deadline and all: its
// steps carry the decision's values, so only their number is compared.
TEST_F(Torture, TheTurnLoopEndsTheSameWay) {
  std::vector<std::size_t> picks{1, kinds.find('s') + 1, kinds.find('v') + 1, clean.grids,
                                 clean.states[1], clean.steps[1], kinds.size()};
  for (std::size_t k : picks) {
    SCOPED_TRACE(testing::Message() << "call " << k << " ('" << kinds[k - 1] << "') fails");
    fail_call(k);
    capture_stdout out;
    EXPECT_EQ(run_client(), 0);
    run_end want = expected(k, clean, kinds);
    EXPECT_EQ(split_timeouts(out.text()).rest, want.printed);
    EXPECT_EQ(fake_net::open_socket_count(), want.left_open ? 1 : 0);
    EXPECT_EQ(fake_net::connections_outbound().back().size(), want.sent.size());
  }
}

}  // namespace
