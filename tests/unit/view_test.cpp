// A worker's view is its own: a player still reading after its step was
// sent, after the next state refilled the loop's buffers and after the run
// itself has ended reads exactly what its step was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "agent/turn_loop.h"
#include "tests/fake/fake_socket.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/view_checksum.h"

namespace {

using namespace std::chrono_literals;
using namespace test_bytes;

// The first state's decision sleeps past its deadline and the end of the
// run, then folds its view; the others answer at once.
std::promise<std::uint32_t> late_fold;

}  // namespace

step_pair choose_step(const step_view& view) {
  if (view.index == 0) {
    std::this_thread::sleep_for(100ms);
    late_fold.set_value(view_check::of_view(view));
  }
  return {1, 1};
}

namespace {

// Overwrites the stack below the caller, where the loop's frame was.
[[gnu::noinline]] void scribble_stack() {
  volatile char junk[256 * 1024];
  std::memset(const_cast<char*>(junk), 0x5a, sizeof junk);
}

TEST(View, ALateWorkerReadsItsOwnViewAfterTheRunHasEnded) {
  std::string first = state_bytes(1, 40, 11);
  std::string second = state_bytes(2, 3, 22);
  fake_net::script plan;
  plan.peers.push_back({grid_message() + first + second + end_message()});
  fake_net::reset(plan);
  server_socket = -1;
  std::future<std::uint32_t> folded = late_fold.get_future();

  capture_stdout out;
  EXPECT_EQ(run_client(), 0);
  scribble_stack();
  ASSERT_EQ(folded.wait_for(5s), std::future_status::ready);

  // The fold the first step should have seen, from the bytes it came in.
  std::string values_sent = grid_message().substr(size::HEADER) + first.substr(size::VALUE);
  std::uint32_t sum = view_check::START;
  for (std::size_t at = 0; at < values_sent.size(); at += size::VALUE)
    sum = view_check::fold(sum, value_at(values_sent, at));
  sum = view_check::fold(sum, 0);  // the index
  EXPECT_EQ(folded.get(), sum);
  EXPECT_EQ(out.text(), diagnostic::TIMEOUT_LINE);
  EXPECT_EQ(fake_net::connections_outbound().at(0),
            HELLO + ACK + step(4, 0) + step(1, 1));
  server_socket = -1;
}

}  // namespace
