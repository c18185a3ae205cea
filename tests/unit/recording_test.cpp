// The recording's queue between the agent and its writer, over a FIFO that
// the test reads only when it chooses: while the file takes nothing, the
// notes past the queue's limit are let go and counted, the agent's calls
// return at once, and the recording, once read, ends with a line that says
// how much it let go.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <iterator>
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

// Big states come in receives of up to 48 KiB, whose buffers the writer
// hands back for later receives: states of other sizes in turn, each cut
// as the agent receives it (its header, the rest of its fixed part, then
// 4096 triples at a time), are recorded as they came, the shorter ones
// after longer ones too. Each step leaves the writer some time, as a
// match's 40 ms do, so that buffers go round.
TEST(Recording, BigStatesComeOutWholeInTheirOrder) {
  const std::int32_t counts[] = {5000, 342, 12000, 4097, 0, 9000, 341, 12000};
  constexpr int ROUNDS = 3;
  std::string path = temp_path("big_states.jsonl");
  recorder::recording_file file;
  ASSERT_TRUE(file.open(path));
  recorder::recording r("recorder", path, file, transcript::match_line("recorder"));
  r.connected();
  send(r, HELLO);
  receive(r, grid_message());
  send(r, ACK);
  std::vector<std::string> sent;
  for (int round = 0; round < ROUNDS; ++round)
    for (std::int32_t count : counts) {
      std::int64_t i = std::int64_t(sent.size());
      sent.push_back(state_bytes(round, count, std::int32_t(i)));
      const std::string& state = sent.back();
      receive(r, state.substr(0, size::HEADER));
      receive(r, state.substr(size::HEADER, size::STATE_FIXED - size::HEADER));
      for (std::size_t at = size::STATE_FIXED; at < state.size(); at += 4096 * size::TRIPLE)
        receive(r, state.substr(at, 4096 * size::TRIPLE));
      auto now = clock_type::now();
      r.beginning(i, now, now);
      r.decided(i, now, now, std::nullopt, decision_report{});
      r.looked(i, now, now, false, false);
      send(r, step(1, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  receive(r, end_message());
  r.closed();
  r.finish();

  auto read = transcript::read_file(path);
  unlink(path.c_str());
  if (auto* e = std::get_if<transcript::read_error>(&read)) FAIL() << transcript::describe(*e);
  const transcript::match& m = std::get<transcript::match>(read);
  ASSERT_EQ(m.states.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const transcript::state_record& s = m.states[i];
    EXPECT_EQ(s.extra, std::int32_t(i));
    EXPECT_EQ(s.primary_record[2], std::int32_t(i) / std::int32_t(std::size(counts)));
    std::int32_t count = value_at(sent[i], offset::COUNT);
    ASSERT_EQ(s.triples.size(), std::size_t(count));
    for (std::size_t t = 0; t < s.triples.size(); ++t)
      for (std::size_t v = 0; v < 3; ++v)
        ASSERT_EQ(s.triples[t][v], value_at(sent[i], offset::TRIPLES + (t * 3 + v) * size::VALUE))
            << "triple " << t;
  }
  EXPECT_EQ(m.steps.size(), sent.size());
}

}  // namespace
