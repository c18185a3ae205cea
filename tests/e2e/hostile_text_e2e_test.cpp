// Text that is not UTF-8, that holds control characters or that a shell
// would run, put into every field the tools print or write: the recorder's
// own name (its player), a transcript's player, its server options, its
// start, a step's notes and message, and the transcript's file name. No tool
// aborts, no raw control character reaches the terminal, no such text is
// offered as a command, and what is written can be read back.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "lib/transcript/read.h"
#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/temp_path.h"
#include "tests/support/transcripts.h"

namespace {

using namespace e2e;

struct hostile {
  const char* name;
  std::string text;
};

// None holds a '/', so that each can be a file's name too.
const hostile HOSTILE[] = {
    {"a byte that is not UTF-8", "rec\xff" "der"},
    {"colours and a forged line", "\x1b[31mRED\x1b[0m\nresult: every step fine"},
    {"shell text", "none; touch PWNED; :"},
    {"a command substitution", "$(touch PWNED)`id`"},
    {"a C1 control and a turn of direction", "a\xc2\x9b" "31m\xe2\x80\xae" "b"},
};

// What a terminal must never get raw: C0 controls but the line end, DEL, a
// byte that is not UTF-8 here, C1's CSI and the turn of direction.
void expect_shown_safely(const std::string& printed) {
  for (char c : printed) {
    unsigned char b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7f && b != 0xff)) << int(b) << " in " << printed;
  }
  EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("\xe2\x80\xae"), std::string::npos) << printed;
  EXPECT_EQ(("\n" + printed).find("\nresult: every step fine"), std::string::npos) << printed;
}

// A transcript's field, as each variant puts the hostile text into it.
struct field {
  const char* name;
  void (*put)(std::vector<transcript::line>& lines, const std::string& text);
  bool names_a_match;  // its options name a server's match that can be played again
};

const field FIELDS[] = {
    {"the player", [](auto& lines, const std::string& t) {
       lines[0] = transcript::match_line("recorder", {{"player", t}});
     }, false},
    {"the server's fault", [](auto& lines, const std::string& t) {
       lines[0]["options"]["fault"] = t;
     }, false},
    {"the start", [](auto& lines, const std::string& t) { lines[0]["started"] = t; }, true},
    {"a step's notes and message", [](auto& lines, const std::string& t) {
       lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
       lines[5]["notes"] = {{t, 1}};
       lines[7]["late"] = true;
       lines[7]["cause"] = "threw";
       lines[7]["message"] = t;
     }, false},
    {"the file's name", [](auto&, const std::string&) {}, true},
};

TEST(HostileText, EveryFieldReachesTheTerminalEscapedAndNoShellAsACommand) {
  for (const hostile& h : HOSTILE) {
    for (const field& f : FIELDS) {
      SCOPED_TRACE(std::string(h.name) + " in " + f.name);
      std::vector<transcript::line> lines = test_transcripts::good_lines();
      f.put(lines, h.text);
      const std::string path =
          temp_path(std::string(f.name) == "the file's name" ? h.text : "hostile.jsonl");
      const std::string json = temp_path("hostile.json"), page = temp_path("hostile.html");
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          << test_transcripts::text_of(lines);

      child_process replay(SCRIPTED_REPLAY_BINARY, {path, "--json", json, "--report", page},
                           output_to::pipe_with_errors);
      int status = replay.wait();
      EXPECT_TRUE(status == 0 || status == 1) << status << replay.output();
      std::string printed = replay.output();
      expect_shown_safely(printed);
      bool offered = printed.find("\n  play it again    sparring-server --seed 7 --steps 2 ") !=
                     std::string::npos;
      EXPECT_EQ(offered, f.names_a_match) << printed;
      if (std::string(f.name) == "the server's fault") {
        EXPECT_NE(printed.find("\n  no command       its match does not check (--fault names no "
                               "known fault)\n"),
                  std::string::npos)
            << printed;
      }
      EXPECT_TRUE(nlohmann::json::accept(file_text(json))) << "the figures are JSON";
      EXPECT_NE(file_text(page).find("</html>"), std::string::npos) << "the page is whole";

      child_process report(MATCH_REPORT_BINARY, {path, "-o", page}, output_to::pipe_with_errors);
      EXPECT_EQ(report.wait(), 0) << report.output();
      expect_shown_safely(report.output());
      for (const std::string* made : {&path, &json, &page}) std::remove(made->c_str());
    }
  }
}

// Each tool given names that are hostile text on its command line (a run to
// read, a file to write, an agent to play): whatever it prints of them, on
// standard output or error, holds no raw control character and no forged
// line. NAME is a file of the hostile name holding a good transcript,
// MISSING one of that name that is not there, NOWHERE one in a folder that
// is not there.
TEST(HostileText, EveryToolPrintsTheNamesItIsGivenEscaped) {
  const struct {
    const char* name;
    const char* binary;
    std::vector<std::string> args;
  } rows[] = {
      {"match-compare's header", MATCH_COMPARE_BINARY, {"NAME", "NAME"}},
      {"match-compare, a run missing", MATCH_COMPARE_BINARY, {"MISSING", "NAME"}},
      {"match-compare, a file it cannot write", MATCH_COMPARE_BINARY, {"NAME", "NAME", "--json", "NOWHERE"}},
      {"match-compare, an output that is a run", MATCH_COMPARE_BINARY, {"NAME", "NAME", "--report", "NAME"}},
      {"match-compare, a threshold it cannot check", MATCH_COMPARE_BINARY,
       {"NAME", "NAME", "--max-slower-ms", "1"}},
      {"the report, a file it cannot write", MATCH_REPORT_BINARY, {"NAME", "-o", "NOWHERE"}},
      {"the report, a transcript missing", MATCH_REPORT_BINARY, {"MISSING", "-o", "NOWHERE"}},
      {"the replay, a file it cannot write", SCRIPTED_REPLAY_BINARY, {"NAME", "--json", "NOWHERE"}},
      {"a series' line, a summary missing", MATCH_SERIES_BINARY, {"line", "MISSING", "0"}},
      {"a series' total, a file it cannot write", MATCH_SERIES_BINARY,
       {"total", "--summary-json", "NOWHERE", "MISSING", "0"}},
      {"match-runner, an agent missing", RUNNER_BINARY, {"--agent", "MISSING"}},
      {"match-runner, a summary among its recordings", RUNNER_BINARY,
       {"--matches", "2", "--record", "NAME.d", "--summary-json", "NAME.d/seed-1.jsonl", "--agent", "MISSING"}},
      {"the sparring server, a file it cannot write", SPARRING_SERVER_BINARY, {"--report", "NOWHERE"}},
  };
  const std::string text = test_transcripts::text_of(test_transcripts::good_lines());
  for (const hostile& h : HOSTILE) {
    const std::string name = temp_path(h.text), missing = temp_path("missing " + h.text),
                      nowhere = temp_path("no folder " + h.text) + "/" + h.text;
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(h.name) + ", " + r.name);
      std::vector<std::string> args;
      for (std::string a : r.args) {
        for (auto [word, path] : {std::pair<std::string, std::string>{"NAME", name},
                                  {"MISSING", missing}, {"NOWHERE", nowhere}})
          if (a.rfind(word, 0) == 0) a = path + a.substr(word.size());
        args.push_back(a);
      }
      child_process tool(r.binary, args, output_to::pipe_with_errors);
      int status = tool.wait();
      EXPECT_TRUE(status == 0 || status == 1 || status == 2) << status;
      EXPECT_FALSE(tool.output().empty()) << "it says something of the names";
      expect_shown_safely(tool.output());
    }
    std::remove(name.c_str());
  }
}

// The recorder under a name that is hostile text: its player. It plays and
// records as ever, the recording reads back with the name made valid, and
// what it prints shows the name escaped.
TEST(HostileText, ARecordersNameIsItsRecordingsPlayerAndIsPrintedEscaped) {
  using namespace test_bytes;
  for (const hostile& h : HOSTILE) {
    SCOPED_TRACE(h.name);
    const std::string program = temp_path(h.text + "-recorder"), recording = temp_path("r.jsonl");
    std::remove(program.c_str());
    ASSERT_EQ(symlink(SCRIPTED_RECORDER_BINARY, program.c_str()), 0);

    child_process refused(program, {recording, "--bogus"}, output_to::pipe_with_errors);
    EXPECT_EQ(refused.wait(), 2);
    expect_shown_safely(refused.output());

    scripted_server server;
    child_process recorder(program, {recording}, output_to::pipe_with_errors);
    ASSERT_TRUE(server.accept_agent());
    EXPECT_EQ(server.read(HELLO.size()), HELLO);
    server.send(grid_message());
    EXPECT_EQ(server.read(ACK.size()), ACK);
    server.send(state_bytes(1, 0, 0, 0, 2));
    EXPECT_EQ(server.read(size::STEP).size(), size::STEP) << "a step (in time or not)";
    server.send(end_message());
    server.read_until_close();
    EXPECT_EQ(recorder.wait(), 0) << "no abort: " << recorder.output();
    expect_shown_safely(recorder.output());
    auto read = transcript::read_file(recording);
    ASSERT_TRUE(std::holds_alternative<transcript::match>(read))
        << transcript::describe(std::get<transcript::read_error>(read));
    const std::string player = std::get<transcript::match>(read).header["player"];
    std::string made_valid = temp_path(h.text);
    made_valid = made_valid.substr(made_valid.find_last_of('/') + 1);
    for (std::size_t at; (at = made_valid.find('\xff')) != std::string::npos;)
      made_valid.replace(at, 1, "\xef\xbf\xbd");
    EXPECT_EQ(player, made_valid);
    std::remove(program.c_str());
    std::remove(recording.c_str());
  }
}

}  // namespace
