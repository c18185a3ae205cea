// Every tool refuses a wrong command line the same way: exit status 2 and
// one line, its own name, what is wrong and "(see --help)". Each one's --help
// lists its options, --help and --version among them, and its --version
// names it and the kit's version.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

// One command line and what it must give. The tables fill it by position, so the order of the
// fields matters. How strictly the text is compared in check() depends on the status: a refusal
// must match whole, a success only from the start of some line.
struct row {
  const char* tool;
  // The arguments after the program's own path, one element for each word. No shell splits them:
  // {"--min-count", "5"} is two words, "--max-count=2" is one, and the tables use both spellings
  // on purpose.
  std::vector<std::string> args;
  // With a status other than 0 this is the entire output, its line end included. With status 0 in
  // check() it may be several lines, or just the beginning of one.
  std::string line;  // the last line printed
  int status;
};

// Failures here are EXPECTs, so one bad row does not stop the rows after it. The caller chooses
// the streams, since that decides what counts as output.
void check(const row& r, output_to where) {
  SCOPED_TRACE(std::string(r.tool) + " " + testing::PrintToString(r.args));
  child_process tool(r.tool, r.args, where);
  // The wait comes before output(), which is complete only once the program has ended. A tool that
  // hangs is killed and gives -1, which no row expects, so it fails its row.
  EXPECT_EQ(tool.wait(), r.status);
  std::string said = tool.output();
  // The row's expected status picks the comparison, not the one the tool returned, so a refusal
  // that wrongly exits with 0 still has its text compared whole.
  if (r.status == 0) {
    // The line end put before both strings ties the match to the start of a line, the first line
    // of the output included. Nothing ties its end, so a row can stop in mid-line.
    EXPECT_NE(("\n" + said).find("\n" + r.line), std::string::npos) << said;
    return;
  }
  // Equality also catches a second message or usage text printed beside the expected line.
  EXPECT_EQ(said, r.line);
}

// These are paths to start, not the names the tools print, so the expected lines spell the names
// out: LATENCY's begin with "step_latency", RUNNER's with "match-runner".
const char* const SERVER = SPARRING_SERVER_BINARY;
const char* const REPLAY = SCRIPTED_REPLAY_BINARY;
const char* const REPORT = MATCH_REPORT_BINARY;
const char* const RECORDER = SCRIPTED_RECORDER_BINARY;
const char* const SERIES = MATCH_SERIES_BINARY;
const char* const LATENCY = STEP_LATENCY_BINARY;
const char* const RUNNER = RUNNER_BINARY;
const char* const COMPARE = MATCH_COMPARE_BINARY;

// The rows name files such as t.jsonl that this test does not create, and still expect a complaint
// about the command line, not about a file that cannot be read. In the first row 5 and 2 are
// refused as a pair, because the minimum is above the maximum.
TEST(CommandLine, EveryToolNamesWhatIsWrongAndExitsWith2) {
  // Being std::string, these let + join them to a literal. Literals that stand next to each other
  // are joined before the +, so a message spread over several source lines is still one string.
  const std::string replay = "agent_scripted-replay: ", recorder = "agent_scripted-recorder: ";
  const row rows[] = {
      {SERVER, {"--min-count", "5", "--max-count=2"},
       "sparring-server: --min-count is above --max-count (see --help)\n", 2},
      {SERVER, {"--listen-delay=-1"},
       "sparring-server: --listen-delay takes milliseconds from 0 to 600000 (see --help)\n", 2},
      {REPLAY, {}, replay + "names no transcript (see --help)\n", 2},
      {REPLAY, {"--bogus=1"}, replay + "unknown option --bogus (see --help)\n", 2},
      {REPLAY, {"t.jsonl", "--repeat", "0"},
       replay + "--repeat takes a count from 1 to 1000 (see --help)\n", 2},
      {REPLAY, {"t.jsonl", "--warn-ms"}, replay + "--warn-ms needs a value (see --help)\n", 2},
      {REPLAY, {"t.jsonl", "--warn-ms=soon"},
       replay + "--warn-ms takes milliseconds, above 0 (see --help)\n", 2},
      {REPLAY, {"t.jsonl", "u.jsonl"}, replay + "unexpected argument 'u.jsonl' (see --help)\n", 2},
      {REPORT, {}, "match-report: names no transcript (see --help)\n", 2},
      {REPORT, {"t.jsonl"}, "match-report: names no page (-o) (see --help)\n", 2},
      {REPORT, {"t.jsonl", "-o"}, "match-report: -o needs a value (see --help)\n", 2},
      {REPORT, {"t.jsonl", "-o", "p.html", "--bogus"},
       "match-report: unknown option --bogus (see --help)\n", 2},
      {REPORT, {"t.jsonl", "-o=p.html", "--warn-ms", "soon"},
       "match-report: --warn-ms takes milliseconds, above 0 (see --help)\n", 2},
      {REPORT, {"t.jsonl", "u.jsonl", "-o", "p.html"},
       "match-report: unexpected argument 'u.jsonl' (see --help)\n", 2},
      {RECORDER, {}, recorder + "names no FILE to record to (see --help)\n", 2},
      {RECORDER, {"r.jsonl", "-x"}, recorder + "unknown option -x (see --help)\n", 2},
      {RECORDER, {"r.jsonl", "--server-match"},
       recorder + "--server-match needs a value (see --help)\n", 2},
      {RECORDER, {"r.jsonl", "--server-match=[7]"},
       recorder + "--server-match takes the seed and options as sparring-server --print-match "
                  "prints them (see --help)\n", 2},
      {RECORDER, {"r.jsonl", R"(--server-match={"seed":7,"options":{"steps":-5}})"},
       recorder + "--server-match takes the seed and options as sparring-server --print-match "
                  "prints them, and these do not check (--steps takes a count from 0 to "
                  "1000000) (see --help)\n", 2},
      {RECORDER, {"r.jsonl", R"(--server-match={"seed":7,"options":{"fault":"none; touch x; :"}})"},
       recorder + "--server-match takes the seed and options as sparring-server --print-match "
                  "prints them, and these do not check (--fault names no known fault) "
                  "(see --help)\n", 2},
      {RECORDER, {"r.jsonl", "extra"}, recorder + "unexpected argument 'extra' (see --help)\n", 2},
      {SERIES, {"total", "--bogus"}, "match-series: unknown option --bogus (see --help)\n", 2},
      {SERIES, {"total", "--summary-json"},
       "match-series: --summary-json needs a value (see --help)\n", 2},
      {SERIES, {"total", "a.json", "x"},
       "match-series: 'x' is no count of late steps (see --help)\n", 2},
      {REPORT, {"--version=1"}, "match-report: --version takes no value (see --help)\n", 2},
      {LATENCY, {"a", "b", "c"}, "step_latency: names fewer than four programs (see --help)\n", 2},
      {LATENCY, {"--rounds=0", "a", "b", "c", "d"},
       "step_latency: --rounds takes a whole number from 1 to 1000000 (see --help)\n", 2},
      {SERIES, {"line", "a.json"},
       "match-series: 'a.json' has no LATE count after it (see --help)\n", 2},
      {SERIES, {"line", "a.json", "1", "b.json"},
       "match-series: line takes one SUMMARY and its LATE count (see --help)\n", 2},
      {SERIES, {"line", "--parts", "a.json", "1"},
       "match-series: line takes no option, only SUMMARY LATE (see --help)\n", 2},
      {SERIES, {}, "match-series: names no subcommand: line, total or pairs (see --help)\n", 2},
      {SERIES, {"sum", "a.json", "1"},
       "match-series: 'sum' is no subcommand: line, total or pairs (see --help)\n", 2},
      {SERIES, {"total"},
       "match-series: total names no SUMMARY and its LATE count (see --help)\n", 2},
      {SERIES, {"total", "--parts"},
       "match-series: total --parts names no SERIES (see --help)\n", 2},
      {SERIES, {"total", "--seed", "1", "a.json", "0"},
       "match-series: --seed needs --matches N: the series is seeds S to S+N-1 (see --help)\n", 2},
      {RUNNER, {"--bogus"}, "match-runner: unknown option --bogus (see --help)\n", 2},
      {RUNNER, {"--matches", "2", "--steps=many"},
       "match-runner: --steps takes a count from 0 to 1000000 (see --help)\n", 2},
      {RUNNER, {"--seed", "soon"},
       "match-runner: --seed takes a number from 0 to 4294967295 (see --help)\n", 2},
      {RUNNER, {"--jobs", "0"},
       "match-runner: --jobs takes a count from 1 to 1000 (see --help)\n", 2},
      {COMPARE, {"a.jsonl"}, "match-compare: takes two runs, A and B (see --help)\n", 2},
      {COMPARE, {"a.jsonl", "b.jsonl", "--bogus"},
       "match-compare: unknown option --bogus (see --help)\n", 2},
  };
  // Both streams are captured, so the message is found on either and anything stray on the other
  // breaks the equality.
  for (const row& r : rows) check(r, output_to::pipe_with_errors);
}

// The word after an option that takes a value is no value when it is one of
// the tool's options, which it would be anywhere else; --name=value says a
// value that looks like one is meant.
TEST(CommandLine, AValueThatIsAnOptionIsRefusedUnlessGivenWithItsName) {
  // The refusals quote the whole word, value and all: --states=1..2 leads to the advice
  // --report=--states=1..2. In the row with status 0, --transcript takes its value after the '=',
  // and the separate --print-match still acts and prints seed 7. In the last row -1 is no option,
  // so it is taken as the value and then fails the range from 0 to 600000.
  const row rows[] = {
      {REPLAY, {"t.jsonl", "--json", "--repeat", "3"},
       "agent_scripted-replay: --json needs a value, not the option --repeat; "
       "--json=--repeat gives that value (see --help)\n", 2},
      {REPLAY, {"t.jsonl", "--report", "--states=1..2"},
       "agent_scripted-replay: --report needs a value, not the option --states=1..2; "
       "--report=--states=1..2 gives that value (see --help)\n", 2},
      {SERVER, {"--transcript", "--print-match"},
       "sparring-server: --transcript needs a value, not the option --print-match; "
       "--transcript=--print-match gives that value (see --help)\n", 2},
      {RECORDER, {"r.jsonl", "--server-match", "--help"},
       "agent_scripted-recorder: --server-match needs a value, not the option --help; "
       "--server-match=--help gives that value (see --help)\n", 2},
      {SERIES, {"total", "--summary-json", "-h", "a.json", "0"},
       "match-series: --summary-json needs a value, not the option -h; "
       "--summary-json=-h gives that value (see --help)\n", 2},
      {SERVER, {"--transcript=--print-match", "--print-match", "--seed", "7"},
       "{\"seed\":7,\"options\":{\"steps\":200,", 0},
      {SERVER, {"--listen-delay", "-1"},
       "sparring-server: --listen-delay takes milliseconds from 0 to 600000 (see --help)\n", 2},
  };
  // The one row with status 0 is compared from the start of a line, so its text can end after
  // "steps":200, and leave the other options open.
  for (const row& r : rows) check(r, output_to::pipe_with_errors);
}

// Each row samples a piece of the help, so options can be added without touching it, but the
// spacing is part of the text and realigning a column breaks its row. Both -h and --help are
// tried, and -h also after a transcript's name.
TEST(CommandLine, EveryToolsHelpListsItsOptions) {
  const row rows[] = {
      {SERVER, {"--help"}, "  --listen-delay MS    how long late-listen waits (default 1000)\n", 0},
      {SERVER, {"-h"}, "  trickle          send every state in 7-byte pieces, 1 ms apart\n", 0},
      {REPLAY, {"t.jsonl", "-h"},
       "  --repeat N       run each state N times and take the median (default 1)\n", 0},
      {REPLAY, {"--help"},
       "usage: agent_scripted-replay TRANSCRIPT [--repeat N] [--warn-ms M]\n"
       "                                        [--deadline-ms D] [--states A..B]\n"
       "                                        [--json FILE] [--report FILE]\n", 0},
      {REPORT, {"--help"},
       "  --warn-ms M   draws the warning line at M ms of decision time (default 30)\n", 0},
      {RECORDER, {"--help"},
       "  --server-match JSON  the server's seed and options, as the sparring\n"
       "                       server's --print-match prints them, for the\n", 0},
      {SERIES, {"--help"},
       "  --summary-json FILE  total also writes its figures as one JSON object\n", 0},
      {LATENCY, {"--help"}, "  --rounds N        rounds of matches of each load (default 4)\n", 0},
  };
  // Only standard output is captured here, so help written to standard error would fail.
  for (const row& r : rows) check(r, output_to::pipe);
}

// --help and --version are the reader's own, listed after each table's options.
TEST(CommandLine, EveryToolsHelpListsHelpAndVersion) {
  // The loop copies the constants' pointers, so the comparison with RUNNER below, which compares
  // addresses and not text, picks out that one tool.
  for (const char* tool : {SERVER, REPLAY, REPORT, RECORDER, SERIES, LATENCY, RUNNER, COMPARE}) {
    SCOPED_TRACE(tool);
    child_process help(tool, {"--help"}, output_to::pipe);
    // The status is kept until it is known whether it can be judged; waiting first also makes the
    // output complete.
    int status = help.wait();
    // Under an emulator match-runner cannot start the sparring server for
    // the rest of its --help (the system runs no foreign program by itself):
    // its own lines are still there, and its status is then 2.
    if (tool != RUNNER || build_launcher().empty()) {
      // Behind a launcher the runner's status is not checked at all, while the other tools must
      // still exit with 0.
      EXPECT_EQ(status, 0);
    }
    std::string said = help.output();
    // The line end and two spaces before the name demand an entry of its own in the list, so a
    // mention in the usage line does not count. The space after it rules out a longer option that
    // begins the same way.
    EXPECT_NE(said.find("\n  --help "), std::string::npos) << said;
    EXPECT_NE(said.find("\n  --version "), std::string::npos) << said;
    // The closing line end makes this the end of the description.
    EXPECT_NE(said.find(" print the version and exit\n"), std::string::npos) << said;
  }
}

// The whole of what --version prints, wherever it stands on the line.
TEST(CommandLine, EveryToolPrintsItsNameAndTheKitsVersion) {
  const std::string version = std::string(" (step-agent) ") + KIT_VERSION + "\n";
  // Here --version stands alone, after a file or after other options, and wins over what is still
  // lacking: match-compare is given one run, which without --version is refused because it takes
  // two.
  const row rows[] = {
      {SERVER, {"--version"}, "sparring-server" + version, 0},
      {REPLAY, {"t.jsonl", "--version"}, "agent_scripted-replay" + version, 0},
      {REPORT, {"--version"}, "match-report" + version, 0},
      {RECORDER, {"--version"}, "agent_scripted-recorder" + version, 0},
      {SERIES, {"total", "--version"}, "match-series" + version, 0},
      {RUNNER, {"--matches", "2", "--version"}, "match-runner" + version, 0},
      {COMPARE, {"a.jsonl", "--version"}, "match-compare" + version, 0},
      {LATENCY, {"--version"}, "step_latency" + version, 0},
  };
  // This does not go through check(), which for status 0 would accept the line among other output;
  // the version must be all that is printed.
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.tool) + " " + testing::PrintToString(r.args));
    child_process tool(r.tool, r.args, output_to::pipe_with_errors);
    EXPECT_EQ(tool.wait(), 0);
    // Standard error is captured too, so a warning beside the version fails the row.
    EXPECT_EQ(tool.output(), r.line);
  }
}

}  // namespace
