// The recording's queue between the agent and its writer, over a FIFO that
// the test reads only when it chooses: while the file takes nothing, the
// notes past the queue's limit are let go and counted, the agent's calls
// return at once, and the recording, once read, ends with a line that says
// how much it let go.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "lib/transcript/read.h"
#include "player_programs/recorder/recording.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/temp_path.h"

namespace {

using namespace test_bytes;
using clock_type = std::chrono::steady_clock;

// The bytes as the agent's calls hand them over.
void send(recorder::recording& r, const std::string& bytes) {
  r.sent(bytes.data(), int(bytes.size()));
}
void receive(recorder::recording& r, const std::string& bytes) {
  r.received(bytes.data(), int(bytes.size()));
}

std::string read_to_end(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0)
    if (n > 0) out.append(buffer, std::size_t(n));
  return out;
}

TEST(Recording, PastItsLimitNotesAreCountedAndTheAgentNeverWaits) {
  std::string path = temp_path("queue.fifo");
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);
  recorder::recording_file file;
  ASSERT_TRUE(file.open(path));
  recorder::recording r("recorder", path, file, transcript::match_line("recorder"), 64 * 1024);

  constexpr int STATES = 100;  // of 1 000 triples, 12 KB each: far past 64 KiB
  auto began = clock_type::now();
  r.connected();
  send(r, HELLO);
  receive(r, grid_message());
  send(r, ACK);
  for (int i = 0; i < STATES; ++i) {
    receive(r, state_bytes(1, 1000));
    auto now = clock_type::now();
    r.beginning(i, now, now);
    r.decided(i, now, now, std::nullopt, decision_report{});
    r.looked(i, now, now, false, false);
    send(r, step(1, 1));
  }
  receive(r, end_message());
  r.closed();
  EXPECT_LT(clock_type::now() - began, std::chrono::seconds(5)) << "no call waited for the file";

  // Read now, so that the writer catches up with all it kept.
  fcntl(reader, F_SETFL, 0);
  std::thread drain([&] {
    std::string text = read_to_end(reader);
    auto read = transcript::read_text(text, path);
    if (auto* e = std::get_if<transcript::read_error>(&read)) {
      ADD_FAILURE() << transcript::describe(*e);
      return;
    }
    const transcript::match& m = std::get<transcript::match>(read);
    const nlohmann::json& last = m.lines.back();
    EXPECT_EQ(last["type"], "dropped");
    EXPECT_EQ(last["from"], "recorder");
    EXPECT_GT(last["notes"].get<int>(), 0);
    EXPECT_GT(m.states.size(), 0u);
    EXPECT_LT(m.states.size(), std::size_t(STATES));
    EXPECT_GE(m.steps.size() + 1, m.states.size()) << "each state but the last kept its step";
  });
  r.finish();
  drain.join();
  close(reader);
  unlink(path.c_str());
}

}  // namespace
