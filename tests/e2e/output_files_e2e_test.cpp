// Every tool that writes a file, given one that fails: a write that fails
// (a full device), or an output that is the transcript it reads, under its
// own name or another. Each says so naming the file and exits 2, and the
// transcript it reads is never written over.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"
#include "tests/support/transcripts.h"

namespace {

using namespace e2e;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct failing_output {
  const char* name;
  const char* binary;
  std::vector<std::string> args;  // TRANSCRIPT and OTHER_NAME stand for the paths
  std::string says;               // a line of its output, with the same stand-ins
  bool plays_a_match;             // the sparring server, against the real agent
};

std::string with_paths(std::string text, const std::string& transcript, const std::string& other) {
  for (auto [word, path] : {std::pair<std::string, std::string>{"TRANSCRIPT", transcript},
                            {"OTHER_NAME", other}})
    for (std::size_t at; (at = text.find(word)) != std::string::npos;)
      text.replace(at, word.size(), path);
  return text;
}

TEST(OutputFiles, AFileThatFailsIsNamedAndTheRunExitsTwo) {
  const std::string full = ": No space left on device\n";
  const std::string over = ": it is the transcript\n";
  const failing_output rows[] = {
      {"the replay's figures on a full device", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--json", "/dev/full"}, "agent_scripted-replay: cannot write /dev/full" + full,
       false},
      {"the replay's page on a full device", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--report", "/dev/full"},
       "agent_scripted-replay: cannot write /dev/full" + full, false},
      {"the replay's figures over its transcript", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--json", "TRANSCRIPT"}, "agent_scripted-replay: cannot write TRANSCRIPT" + over,
       false},
      {"the replay's page over its transcript, by another name", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--report", "OTHER_NAME"},
       "agent_scripted-replay: cannot write OTHER_NAME" + over, false},
      {"the report over its transcript", MATCH_REPORT_BINARY, {"TRANSCRIPT", "-o", "TRANSCRIPT"},
       "match-report: cannot write TRANSCRIPT" + over, false},
      {"the report over its transcript, by another name", MATCH_REPORT_BINARY,
       {"TRANSCRIPT", "-o", "OTHER_NAME"}, "match-report: cannot write OTHER_NAME" + over, false},
      {"the report on a full device", MATCH_REPORT_BINARY, {"TRANSCRIPT", "-o", "/dev/full"},
       "match-report: cannot write /dev/full" + full, false},
      {"the server's summary on a full device", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--summary-json", "/dev/full"},
       "sparring-server: cannot write /dev/full" + full, true},
      {"the server's page on a full device", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--report", "/dev/full"}, "sparring-server: cannot write /dev/full" + full,
       true},
      {"the server's transcript on a full device", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--transcript", "/dev/full"},
       "sparring-server: transcript /dev/full stopped" + full, true},
  };
  const std::string text = test_transcripts::text_of(test_transcripts::good_lines());
  const std::string transcript = temp_path("outputs.jsonl"), other = temp_path("outputs_link");
  for (const failing_output& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(transcript, std::ios::binary | std::ios::trunc) << text;
    std::remove(other.c_str());
    ASSERT_EQ(link(transcript.c_str(), other.c_str()), 0);
    std::vector<std::string> args;
    for (const std::string& a : r.args) args.push_back(with_paths(a, transcript, other));
    child_process tool(r.binary, args, output_to::pipe_with_errors);
    if (r.plays_a_match) {
      agent_process agent;
      EXPECT_EQ(agent.wait(), 0);
    }
    EXPECT_EQ(tool.wait(), 2);
    EXPECT_TRUE(contains(tool.output(), with_paths(r.says, transcript, other))) << tool.output();
    EXPECT_EQ(file_text(transcript), text) << "the transcript stays as it was";
  }
  std::remove(transcript.c_str());
  std::remove(other.c_str());
}

}  // namespace
