// Every tool that writes a file, given one that fails: a write that fails
// (a full device), an output that is the transcript it reads, or two
// outputs that are one file, under one name or another. Each says so naming
// the file and exits 2, and the transcript it reads is never written over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <unistd.h>

#include "tests/e2e/harness.h"
#include "tests/support/contains.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"
#include "tests/support/transcripts.h"

namespace {

using namespace e2e;

struct failing_output {
  const char* name;
  const char* binary;
  std::vector<std::string> args;  // TRANSCRIPT and OTHER_NAME stand for the paths
  std::string says;               // a line of its output, with the same stand-ins
  bool plays_a_match;             // the sparring server, against the real agent
};

// The stand-ins' paths: TRANSCRIPT, OTHER_NAME (a hard link to it), NEW (a
// file not there yet) and DANGLING (a link to NEW).
struct paths {
  std::string transcript = temp_path("outputs.jsonl"), other = temp_path("outputs_link"),
              fresh = temp_path("outputs_new"), dangling = temp_path("outputs_dangling");
};

std::string with_paths(std::string text, const paths& p) {
  for (auto [word, path] : {std::pair<std::string, std::string>{"TRANSCRIPT", p.transcript},
                            {"OTHER_NAME", p.other},
                            {"NEW", p.fresh},
                            {"DANGLING", p.dangling}})
    for (std::size_t at; (at = text.find(word)) != std::string::npos;)
      text.replace(at, word.size(), path);
  return text;
}

// Runs each row against a fresh TRANSCRIPT: it exits 2 saying what the row
// says, the transcript is as it was, and NEW was never made.
void check_outputs(std::span<const failing_output> rows) {
  const std::string text = test_transcripts::text_of(test_transcripts::good_lines());
  const paths p;
  for (const failing_output& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(p.transcript, std::ios::binary | std::ios::trunc) << text;
    for (const std::string* made : {&p.other, &p.fresh, &p.dangling}) std::remove(made->c_str());
    ASSERT_EQ(link(p.transcript.c_str(), p.other.c_str()), 0);
    ASSERT_EQ(symlink(p.fresh.c_str(), p.dangling.c_str()), 0);
    std::vector<std::string> args;
    for (const std::string& a : r.args) args.push_back(with_paths(a, p));
    child_process tool(r.binary, args, output_to::pipe_with_errors);
    if (r.plays_a_match) {
      agent_process agent;
      EXPECT_EQ(agent.wait(), 0);
    }
    EXPECT_EQ(tool.wait(), 2);
    EXPECT_TRUE(contains(tool.output(), with_paths(r.says, p))) << tool.output();
    EXPECT_EQ(file_text(p.transcript), text) << "the transcript stays as it was";
    EXPECT_NE(access(p.fresh.c_str(), F_OK), 0) << "no new file is made";
  }
  for (const std::string* made : {&p.transcript, &p.other, &p.fresh, &p.dangling})
    std::remove(made->c_str());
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
  check_outputs(rows);
}

// Two outputs that are one file, or an output that is what the tool reads:
// refused before anything is written, the input unchanged and no new file
// made, whatever names lead there.
TEST(OutputFiles, OutputsThatAreOneFileOrAnInputAreRefusedBeforeAnyIsWritten) {
  const std::string replay = "agent_scripted-replay: cannot write ";
  const failing_output rows[] = {
      {"the replay's figures and page in one new file", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--json", "NEW", "--report", "NEW"},
       replay + "NEW for --report: --json writes it\n", false},
      {"the replay's page through a link to its figures' new file", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--json=NEW", "--report=DANGLING"},
       replay + "DANGLING for --report: --json writes it\n", false},
      {"the server's transcript and page in one file", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--transcript", "NEW", "--report", "NEW"},
       "sparring-server: cannot write NEW for --report: --transcript writes it\n", false},
      {"the server's summary and page, one through a link", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--summary-json", "DANGLING", "--report", "NEW"},
       "sparring-server: cannot write NEW for --report: --summary-json writes it\n", false},
      {"the server's summary over an existing file's other name", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--transcript", "TRANSCRIPT", "--summary-json", "OTHER_NAME"},
       "sparring-server: cannot write OTHER_NAME for --summary-json: --transcript writes it\n",
       false},
      {"match-compare's figures as its baseline, not made yet", MATCH_COMPARE_BINARY,
       {"TRANSCRIPT", "TRANSCRIPT", "--baseline", "NEW", "--json", "NEW"},
       "match-compare: cannot write NEW: it is the baseline\n", false},
      {"a series' total over a summary it reads", MATCH_SERIES_BINARY,
       {"total", "--summary-json", "OTHER_NAME", "TRANSCRIPT", "0"},
       "match-series: cannot write OTHER_NAME: it is a summary it reads\n", false},
  };
  check_outputs(rows);
}

// A run that fails, whatever the reason, leaves an output it was to write
// as it was before, byte for byte, and nothing of its own beside it: each
// output is written to a temporary file that takes the output's name only
// once whole.
TEST(OutputFiles, AFailedRunLeavesAnEarlierOutputByteForByte) {
  struct failed_run {
    const char* name;
    const char* binary;
    std::vector<std::string> args;  // TRANSCRIPT, MISSING and PREVIOUS stand for the paths
    const char* temporary_folder;   // TMPDIR, where the tools put aside what they read
    bool plays_a_match = false;     // the sparring server, against the real agent
  };
  const char* none = nullptr;
  const char* no_folder = "/nonexistent-folder-for-spools";
  const failed_run rows[] = {
      {"match-compare's figures, a run missing", MATCH_COMPARE_BINARY,
       {"TRANSCRIPT", "MISSING", "--json", "PREVIOUS"}, none},
      {"match-compare's page, a run missing", MATCH_COMPARE_BINARY,
       {"TRANSCRIPT", "MISSING", "--report", "PREVIOUS"}, none},
      {"the report, its transcript missing", MATCH_REPORT_BINARY, {"MISSING", "-o", "PREVIOUS"}, none},
      {"the report, nowhere to put its steps aside", MATCH_REPORT_BINARY,
       {"TRANSCRIPT", "-o", "PREVIOUS"}, no_folder},
      {"the replay's figures, its transcript missing", SCRIPTED_REPLAY_BINARY,
       {"MISSING", "--json", "PREVIOUS"}, none},
      {"the replay's figures, nowhere to put its steps aside", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--json", "PREVIOUS"}, no_folder},
      {"the replay's page, nowhere to put its steps aside", SCRIPTED_REPLAY_BINARY,
       {"TRANSCRIPT", "--report", "PREVIOUS"}, no_folder},
      {"a series' total, a summary missing", MATCH_SERIES_BINARY,
       {"total", "--summary-json", "PREVIOUS", "MISSING", "0"}, none},
      {"the server's page, its data nowhere to be put aside", SPARRING_SERVER_BINARY,
       {"--steps", "3", "--report", "PREVIOUS"}, no_folder, true},
  };
  const std::string transcript = temp_path("failed_run.jsonl"), missing = temp_path("not_there"),
                    previous = temp_path("previous"), before = "{\"old\":\"result\"}\n";
  std::ofstream(transcript, std::ios::binary) << test_transcripts::text_of(test_transcripts::good_lines());
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = tmpdir ? tmpdir : "";
  for (const failed_run& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(previous, std::ios::binary | std::ios::trunc) << before;
    std::vector<std::string> args;
    for (std::string a : r.args)
      args.push_back(a == "TRANSCRIPT" ? transcript : a == "MISSING" ? missing : a == "PREVIOUS" ? previous : a);
    if (r.temporary_folder) setenv("TMPDIR", r.temporary_folder, 1);
    child_process tool(r.binary, args, output_to::pipe_with_errors);
    if (r.plays_a_match) {
      agent_process agent;
      EXPECT_EQ(agent.wait(), 0);
    }
    int status = tool.wait();
    if (tmpdir) setenv("TMPDIR", kept_tmpdir.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(status, 2) << tool.output();
    EXPECT_EQ(file_text(previous), before);
    std::string leftover = "." + previous.substr(previous.find_last_of('/') + 1) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(testing::TempDir()))
      EXPECT_NE(entry.path().filename().string().rfind(leftover, 0), 0u) << entry.path();
  }
  for (const std::string* made : {&transcript, &previous}) std::remove(made->c_str());
}

}  // namespace
