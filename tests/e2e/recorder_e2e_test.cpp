// The recorder, run as its users run it against a scripted server: it is the
// agent on the wire and on its output, its transcript is what went over the
// wire, it marks the late steps, and a file it cannot write never costs the
// match.
#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "lib/transcript/read.h"
#include "tests/e2e/harness.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/scripted_match.h"
#include "tests/support/temp_path.h"
#include "tests/support/timeout_lines.h"

namespace {

using namespace e2e;
using namespace test_bytes;

struct served {
  std::string sent, received;  // by the server
  int status = -1;
  std::string printed;
  std::string printed_by_close;  // what it had printed as the connection closed
};

// Serves the scripted match to the program, one state after each step.
served serve(const std::string& binary, const std::vector<std::string>& args,
             output_to where = output_to::pipe) {
  scripted_server server;
  child_process agent(binary, args, where);
  served out;
  auto send = [&](const std::string& bytes) {
    server.send(bytes);
    out.sent += bytes;
  };
  if (server.accept_agent()) {
    out.received += server.read(HELLO.size());
    send(grid_message());
    out.received += server.read(ACK.size());
    for (const std::string& state : scripted_match::states()) {
      send(state);
      out.received += server.read(size::STEP);
    }
    send(end_message());
    out.received += server.read_until_close();
    out.printed_by_close = agent.output();
  }
  out.status = agent.wait();
  out.printed = agent.output();
  return out;
}

std::string recording_path() { return temp_path("recording.jsonl"); }

transcript::match read_recording() {
  auto read = transcript::read_file(recording_path());
  if (auto* e = std::get_if<transcript::read_error>(&read)) {
    ADD_FAILURE() << transcript::describe(*e);
    return {};
  }
  return std::get<transcript::match>(read);
}

void put_values(std::string& out, const nlohmann::json& row) {
  for (const nlohmann::json& v : row) out += value(v.get<std::int32_t>());
}

void put_rows(std::string& out, const nlohmann::json& rows) {
  for (const nlohmann::json& row : rows) put_values(out, row);
}

std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The bytes a transcript says went one way, laid out again from its lines.
std::string wire_bytes(const transcript::match& m, const std::string& from) {
  std::string out;
  for (const nlohmann::json& l : m.lines) {
    if (!l.contains("from") || l["from"] != from) continue;
    std::string type = l["type"];
    auto v = [&](const char* name) { return value(l[name].get<std::int32_t>()); };
    if (type == "grids" || type == "state" || type == "end") out += v("status") + v("extra");
    if (type == "grids" && l["status"] != 0) {
      put_rows(out, l["grid_a"]);
      put_rows(out, l["grid_b"]);
    }
    if (type == "state") {
      put_values(out, l["primary_record"]);
      put_rows(out, l["secondary_records"]);
      put_rows(out, l["pairs"]);
      out += v("count");
      put_rows(out, l["triples"]);
    }
    if (type == "greeting" || type == "acknowledgement") out += v("value");
    if (type == "step") out += step(l["step"][0], l["step"][1]);
    if (type == "bytes") out += unhex(l["hex"]);
  }
  return out;
}

// The states the agent answered with the default: the scripted player never
// chooses (4, 0).
std::set<int> defaulted(const std::string& received) {
  std::set<int> out;
  std::size_t first_step = HELLO.size() + ACK.size();
  for (int i = 0; first_step + std::size_t(i + 1) * size::STEP <= received.size(); ++i)
    if (received.substr(first_step + std::size_t(i) * size::STEP, size::STEP) == step(4, 0))
      out.insert(i);
  return out;
}

TEST(Recorder, IsTheAgentOnTheWireAndOnItsOutput) {
  served agent = serve(SCRIPTED_AGENT_BINARY, {});
  served recorder = serve(SCRIPTED_RECORDER_BINARY, {recording_path()});
  EXPECT_EQ(recorder.received, agent.received);
  EXPECT_EQ(recorder.printed, agent.printed);
  EXPECT_EQ(recorder.status, agent.status);
  EXPECT_EQ(agent.status, 0);
}

// What play.sh hands over must be the server's seed and options: anything
// else is refused, before a file is made or a connection tried.
TEST(Recorder, AServerMatchThatIsNoSeedAndOptionsIsRefused) {
  std::string program = std::string(SCRIPTED_RECORDER_BINARY);
  program = program.substr(program.find_last_of('/') + 1);
  std::string path = temp_path("refused.jsonl");
  for (const char* match : {"", "{", "[7]", R"({"seed":7})", R"({"seed":-7,"options":{}})"}) {
    SCOPED_TRACE(match);
    scripted_server server;
    child_process recorder(SCRIPTED_RECORDER_BINARY, {path, "--server-match", match},
                           output_to::pipe_with_errors);
    EXPECT_EQ(recorder.wait(), 2);
    std::string said = recorder.output();
    EXPECT_EQ(said.rfind(program + ": --server-match ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_FALSE(std::ifstream(path).is_open()) << "no file made";
    EXPECT_FALSE(server.accept_agent(100ms)) << "refused before any connection";
  }
}

TEST(Recorder, TranscriptIsWhatWentOverTheWireWithTheLateStepsMarked) {
  served recorder = serve(SCRIPTED_RECORDER_BINARY, {recording_path()});
  ASSERT_EQ(recorder.status, 0);
  transcript::match m = read_recording();
  EXPECT_EQ(m.source, "recorder");
  EXPECT_EQ(m.header["player"], "agent_scripted");
  EXPECT_EQ(wire_bytes(m, "server"), recorder.sent);
  EXPECT_EQ(wire_bytes(m, "agent"), recorder.received);

  ASSERT_EQ(m.steps.size(), std::size_t(scripted_match::STATES));
  std::set<int> late;
  for (const transcript::step_record& s : m.steps) {
    SCOPED_TRACE(s.index);
    ASSERT_TRUE(s.late);
    if (*s.late) {
      late.insert(s.index);
    } else {
      EXPECT_TRUE(s.decision_ms) << "a step in time has its decision's time";
    }
    if (scripted_match::slow(s.index) && s.decision_ms) {
      EXPECT_GE(*s.decision_ms, scripted_match::SLOW_MS);
    }
  }
  EXPECT_EQ(late, defaulted(recorder.received)) << "exactly the states answered late";
  for (int slow : scripted_match::slow_states()) EXPECT_TRUE(late.count(slow)) << slow;
  // The worker of state 9 finished while the match went on.
  EXPECT_TRUE(m.steps[9].decision_ms);
}

TEST(Recorder, ARecordingReplaysToNoDifferingStep) {
  served recorder = serve(SCRIPTED_RECORDER_BINARY, {recording_path()});
  ASSERT_EQ(recorder.status, 0);
  std::string figures = temp_path("replay.json");
  child_process replay(SCRIPTED_REPLAY_BINARY, {recording_path(), "--json", figures});
  EXPECT_EQ(replay.wait(), 1) << "the slow states would time out";
  std::ifstream in(figures);
  nlohmann::json f = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(f["differing"], 0) << replay.output();
  EXPECT_EQ(f["compared"].get<int>() + f["late_in_transcript"].get<int>(),
            scripted_match::STATES);
}

// The lines of a file written so far that are of `type`.
std::vector<nlohmann::json> lines_of_type(const std::string& path, const std::string& type) {
  std::vector<nlohmann::json> out;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    nlohmann::json l = nlohmann::json::parse(text, nullptr, false);
    if (l.is_object() && l.value("type", "") == type) out.push_back(l);
  }
  return out;
}

// Takes the agent's connection and plays the match up to its first state:
// the greeting, the grids and the acknowledgement.
bool open_match(scripted_server& server) {
  if (!server.accept_agent()) return false;
  server.read(HELLO.size());
  server.send(grid_message());
  server.read(ACK.size());
  return true;
}

// A player five seconds late on state 1: the steps after it are in the file
// while its worker still runs, and a recording that ends before the worker
// says the decision was unfinished.
TEST(Recorder, ALateDecisionHoldsBackNoLineAfterIt) {
  constexpr int STATES = 5;
  scripted_server server;
  child_process recorder(SCRIPTED_RECORDER_BINARY, {recording_path()});
  ASSERT_TRUE(open_match(server));
  for (int i = 0; i < STATES; ++i) {
    server.send(state_bytes(1, 0, i, i == 1 ? 5000 : 0, 2));
    ASSERT_EQ(server.read(size::STEP).size(), size::STEP);
  }
  std::vector<nlohmann::json> steps;
  for (auto until = std::chrono::steady_clock::now() + 2s;
       steps.size() < std::size_t(STATES) && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms))
    steps = lines_of_type(recording_path(), "step");
  ASSERT_EQ(steps.size(), std::size_t(STATES)) << "every step's line, the late one's worker running";
  EXPECT_EQ(steps[1]["late"], true);
  EXPECT_FALSE(steps[1].contains("decision_ms"));
  server.send(end_message());
  server.read_until_close();
  EXPECT_EQ(recorder.wait(), 0);

  std::vector<nlohmann::json> decisions = lines_of_type(recording_path(), "decision");
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0]["index"], 1);
  EXPECT_EQ(decisions[0]["decision_ms"], nullptr);
  EXPECT_EQ(decisions[0]["unfinished"], true);
  transcript::match m = read_recording();
  ASSERT_EQ(m.steps.size(), std::size_t(STATES));
  EXPECT_EQ(m.steps[1].late, true);
  EXPECT_FALSE(m.steps[1].decision_ms);
}

// A state for agent_scripted that takes `ms`, spinning when `spin`.
std::string timed_state(int index, std::int32_t ms, bool spin) {
  std::string state = state_bytes(1, 0, index, ms, 2);
  std::size_t how = offset::PRIMARY_RECORD + 3 * size::VALUE;
  return state.replace(how, size::VALUE, value(spin ? 1 : 0));
}

// Each step's road, in the order it is walked; `returned` only where the
// worker returned.
void expect_in_order(const transcript::step_record& s) {
  const transcript::step_times& t = s.times;
  ASSERT_TRUE(t.state_ms && t.worker_ms && t.began_ms && t.deadline_ms && t.looked_ms &&
              t.sent_ms);
  EXPECT_LE(*t.state_ms, *t.worker_ms);
  EXPECT_LE(*t.worker_ms, *t.began_ms);
  EXPECT_LE(*t.worker_ms, *t.deadline_ms);
  EXPECT_LE(*t.deadline_ms, *t.looked_ms);
  EXPECT_LE(*t.looked_ms, *t.sent_ms);
  EXPECT_DOUBLE_EQ(*t.sent_ms, s.ms);
  if (!t.returned_ms) return;
  ASSERT_TRUE(t.cpu_ms);
  EXPECT_LE(*t.began_ms, *t.returned_ms);
  EXPECT_LE(*t.cpu_ms, *t.returned_ms - *t.began_ms + 0.002);  // each rounded to a microsecond
  EXPECT_NEAR(*s.decision_ms, *t.returned_ms - *t.began_ms, 0.002);
  if (s.sent == "return") {
    EXPECT_LE(*t.returned_ms, *t.looked_ms);
  }
}

// A player that spins past its deadline on one state, sleeps past it on
// another and is still asleep on a third when the match ends: exactly those
// steps are late, each with the cause its timeline shows, and every step's
// times are in the order of its road.
TEST(Recorder, EachLateStepSaysWhyFromItsTimeline) {
  struct misstep {
    int state;
    std::int32_t ms;
    bool spin;
    const char* cause;
  };
  const misstep missteps[] = {
      {2, 80, true, "overran"}, {4, 80, false, "off_cpu"}, {6, 10000, false, "unfinished"}};
  constexpr int STATES = 8;
  scripted_server server;
  child_process recorder(SCRIPTED_RECORDER_BINARY, {recording_path()});
  ASSERT_TRUE(open_match(server));
  for (int i = 0; i < STATES; ++i) {
    const misstep* m = nullptr;
    for (const misstep& x : missteps)
      if (x.state == i) m = &x;
    server.send(timed_state(i, m ? m->ms : 0, m && m->spin));
    ASSERT_EQ(server.read(size::STEP).size(), size::STEP);
    // The spinning and sleeping workers end before the next state comes.
    if (m && m->ms < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(m->ms));
  }
  server.send(end_message());
  server.read_until_close();
  EXPECT_EQ(recorder.wait(), 0);

  transcript::match m = read_recording();
  ASSERT_EQ(m.steps.size(), std::size_t(STATES));
  std::map<int, std::string> causes, expected;
  for (const misstep& x : missteps) expected[x.state] = x.cause;
  // A machine busy with other work may give the spinning worker less than
  // its core: then its own timeline shows it, and the cause says so.
  const transcript::step_times& spun = m.steps[2].times;
  bool crowded = spun.cpu_ms && spun.returned_ms && spun.began_ms &&
                 *spun.cpu_ms * 4 < (*spun.returned_ms - *spun.began_ms) * 3;
  if (crowded) expected[2] = "off_cpu";
  for (const transcript::step_record& s : m.steps) {
    SCOPED_TRACE(s.index);
    expect_in_order(s);
    EXPECT_EQ(s.late, expected.count(s.index) == 1);
    if (s.cause) causes[s.index] = *s.cause;
  }
  EXPECT_EQ(causes, expected);
  if (crowded) GTEST_SKIP() << "other work kept the spinning worker off its core";
}

// The reading end of a FIFO, opened before the recorder starts, with room
// for one page only, so that a few lines fill it: a reader that takes the
// first `leave_after` bytes and leaves, or one that never reads.
class fifo_reader {
 public:
  fifo_reader(const std::string& path, std::optional<std::size_t> leave_after) {
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("fifo_reader: no FIFO");
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fcntl(fd_, F_SETPIPE_SZ, 4096);
    if (leave_after) reader_ = std::thread([this, n = *leave_after] { take_and_leave(n); });
  }
  ~fifo_reader() {
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  // What is left in the FIFO once its writer has closed it.
  std::string rest() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
    return out;
  }

 private:
  void take_and_leave(std::size_t n) {
    char buffer[4096];
    for (std::size_t got = 0; got < n;) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) break;
      ssize_t r = read(fd_, buffer, std::min(sizeof buffer, n - got));
      if (r <= 0 && !(r < 0 && errno == EAGAIN)) break;
      if (r > 0) got += std::size_t(r);
    }
    close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::thread reader_;
};

enum class fifo { none, no_reader, reader_leaves, never_read };

std::string digits_as_n(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) || out.empty() || out.back() != 'N')
      out += std::isdigit(static_cast<unsigned char>(c)) ? 'N' : c;
  return out;
}

// Whatever becomes of its file, the recorder plays the match as the agent
// would and ends as it would, saying on standard error what became of the
// recording: a file it cannot use at all is refused before it connects.

// A state whose count its entries do not back ends the match as a cut
// stream does, and the recording keeps its bytes as a message cut short.
// Second count: its 12-byte entries come to 2^32 + 24 bytes, exactly the two
// entries sent, in arithmetic that wraps at 32 bits.
TEST(Recorder, ACountBeyondTheEntriesThatArriveIsRecordedAsCutShort) {
  for (std::int32_t count : {2147483647, 1073741826}) {
    SCOPED_TRACE(count);
    std::string state = with_count(state_bytes(1, 2), count);
    scripted_server server;
    child_process recorder(SCRIPTED_RECORDER_BINARY, {recording_path()});
    ASSERT_TRUE(server.accept_agent());
    EXPECT_EQ(server.read(4), std::string("\x02\x00\x00\x00", 4));
    server.send(grid_message());
    EXPECT_EQ(server.read(4), std::string("\x01\x00\x00\x00", 4));
    server.send(state);
    EXPECT_EQ(server.read(1, 300ms), "") << "no step for a state that never came whole";
    server.close_connection();
    EXPECT_EQ(recorder.wait(), 0);
    EXPECT_EQ(recorder.output(), diagnostic::LOST);

    transcript::match m = read_recording();
    std::vector<std::string> server_lines;
    for (const nlohmann::json& l : m.lines) {
      if (l.value("from", "") != "server") continue;
      server_lines.push_back(l["type"]);
      if (l["type"] != "bytes") continue;
      EXPECT_EQ(l["why"], "cut short");
      EXPECT_EQ(l["bytes"], 148);
    }
    EXPECT_EQ(server_lines, (std::vector<std::string>{"grids", "bytes", "close"}));
    EXPECT_TRUE(wire_bytes(m, "server") == grid_message() + state) << "every byte recorded";
  }
}

TEST(Recorder, AFileItCannotWriteCostsNoMatch) {
  std::string program = std::string(SCRIPTED_RECORDER_BINARY);
  program = program.substr(program.find_last_of('/') + 1);
  std::string fifo_path = temp_path("recording.fifo");
  struct failing_file {
    const char* what;
    std::string path;
    fifo reader;
    int status;
    std::string errors;  // after the program's name
  } cases[] = {
      {"a folder that is not there", "no/such/dir/recording.jsonl", fifo::none, 2,
       ": cannot write no/such/dir/recording.jsonl: No such file or directory\n"},
      {"a FIFO with no reader", fifo_path, fifo::no_reader, 2,
       ": cannot write " + fifo_path + ": a FIFO that no process reads\n"},
      {"a full disk", "/dev/full", fifo::none, 0,
       ": recording to /dev/full stopped: No space left on device\n"},
      {"a FIFO whose reader leaves", fifo_path, fifo::reader_leaves, 0,
       ": recording to " + fifo_path + " stopped: Broken pipe\n"},
      {"a FIFO no one reads", fifo_path, fifo::never_read, 0,
       ": recording to " + fifo_path + " stopped 2 s after the match: N lines not written\n"},
  };
  for (const failing_file& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(fifo_path.c_str());
    if (c.reader == fifo::no_reader && mkfifo(fifo_path.c_str(), 0600) != 0) FAIL() << "no FIFO";
    std::optional<fifo_reader> reader;
    if (c.reader == fifo::reader_leaves) reader.emplace(fifo_path, 5000);
    if (c.reader == fifo::never_read) reader.emplace(fifo_path, std::nullopt);
    if (c.status == 2) {
      scripted_server server;
      child_process recorder(SCRIPTED_RECORDER_BINARY, {c.path}, output_to::pipe_with_errors);
      EXPECT_EQ(recorder.wait(), 2);
      EXPECT_EQ(recorder.output(), program + c.errors);
      EXPECT_FALSE(server.accept_agent(300ms)) << "refused before any connection";
      continue;
    }
    served s = serve(SCRIPTED_RECORDER_BINARY, {c.path}, output_to::pipe_with_errors);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.received.size(),
              HELLO.size() + ACK.size() + std::size_t(scripted_match::STATES) * size::STEP);
    EXPECT_EQ(digits_as_n(split_timeouts(s.printed).rest), digits_as_n(program + c.errors));
    if (c.reader != fifo::never_read) continue;
    // The server sees the end at once, as with the agent: the writer's grace
    // comes after the connection is closed.
    EXPECT_EQ(s.printed_by_close.find("stopped"), std::string::npos) << s.printed_by_close;
    // Whole lines only, but for the one it was writing when it gave up.
    std::string left = reader->rest();
    std::size_t last_end = left.rfind('\n');
    ASSERT_NE(last_end, std::string::npos);
    auto whole = transcript::read_text(left.substr(0, last_end + 1), fifo_path);
    if (auto* e = std::get_if<transcript::read_error>(&whole)) ADD_FAILURE() << describe(*e);
  }
  unlink(fifo_path.c_str());
}

}  // namespace
