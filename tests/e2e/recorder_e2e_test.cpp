// The recorder, run as its users run it against a scripted server: it is the
// agent on the wire and on its output, its transcript is what went over the
// wire, it marks the late steps, and a file it cannot write never costs the
// match.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "agent/turn_loop.h"
#include "tests/e2e/harness.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/scripted_match.h"
#include "tests/support/timeout_lines.h"
#include "tests/support/temp_path.h"
#include "tools/transcript/transcript.h"

namespace {

using namespace e2e;
using namespace test_bytes;

struct served {
  std::string sent, received;  // by the server
  int status = -1;
  std::string printed;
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
      out.received += server.read(STEP_BYTES);
    }
    send(end_message());
    out.received += server.read_until_close();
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
  for (int i = 0; first_step + std::size_t(i + 1) * STEP_BYTES <= received.size(); ++i)
    if (received.substr(first_step + std::size_t(i) * STEP_BYTES, STEP_BYTES) == step(TIMEOUT_STEP))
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
    EXPECT_EQ(recorder.output().rfind("usage: " + program + " FILE [--server-match JSON]\n", 0),
              0u)
        << recorder.output();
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

TEST(Recorder, AFileItCannotWriteCostsNoMatch) {
  std::string program = std::string(SCRIPTED_RECORDER_BINARY);
  program = program.substr(program.find_last_of('/') + 1);
  {
    scripted_server server;
    child_process recorder(SCRIPTED_RECORDER_BINARY, {"no/such/dir/recording.jsonl"},
                           output_to::pipe_with_errors);
    EXPECT_EQ(recorder.wait(), 2);
    EXPECT_EQ(recorder.output(), program +
                                     ": cannot write no/such/dir/recording.jsonl: No such file "
                                     "or directory\n");
    EXPECT_FALSE(server.accept_agent(300ms)) << "refused before any connection";
  }
  served full = serve(SCRIPTED_RECORDER_BINARY, {"/dev/full"}, output_to::pipe_with_errors);
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.received.size(),
            HELLO.size() + ACK.size() + std::size_t(scripted_match::STATES) * STEP_BYTES);
  EXPECT_EQ(split_timeouts(full.printed).rest,
            program + ": recording to /dev/full stopped: No space left on device\n");
}

}  // namespace
