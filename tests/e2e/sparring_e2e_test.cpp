// The sparring server, run as its users run it: its own checks against
// agents that break the protocol on purpose, its fault modes against the real
// agent, and the transcript it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "lib/match_report/match_report.h"
#include "lib/transcript/read.h"
#include "tests/e2e/harness.h"
#include "tests/support/contains.h"
#include "tests/support/diagnostic_texts.h"
#include "tests/support/file_text.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/temp_path.h"
#include "tests/support/timeout_lines.h"

namespace {

using namespace e2e;
using namespace test_bytes;
using namespace diagnostic;

// Puts a fixed seed and a half-second step timeout in front of a test's own options. Tests below
// rely on both: the "play it again" line and the transcript header must show seed 11, and the
// silent agent's row expects "within 0.5".
std::vector<std::string> server_args(std::vector<std::string> extra) {
  std::vector<std::string> args{"--seed", "11", "--step-timeout", "0.5"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Against the stock agent the server also holds it to the stock player's
// own rule, which the stock agent keeps.
std::vector<std::string> stock_server_args(std::vector<std::string> extra) {
  // `extra` is a copy, so the flag is added without touching the caller's list. It lands after the
  // test's own options.
  extra.push_back("--stock-rule");
  return server_args(std::move(extra));
}

// What the server adds to the report's page of a match without violations.
match_report::report_extras kept_to_the_protocol() {
  // The fault-mode test compares a whole page with the one the server wrote, so both fields must
  // match the server's verdict exactly. The list of violations is assigned though empty, rather
  // than the field being left as constructed.
  match_report::report_extras extras;
  extras.violations = std::vector<std::string>{};
  extras.result = "the agent kept to the protocol";
  return extras;
}

// The agent's side, played by hand: reads one state and returns its
// primary_record[2], or nothing when the server ended the exchange.
std::optional<std::int32_t> read_state(scripted_client& agent) {
  // Reads in the order the bytes arrive: header, rest of the fixed part, then the triples. A short
  // header, a status of 0 or a short fixed part all come back as nullopt, which ends the loop in
  // play_by_hand.
  std::string state = agent.read(size::HEADER);
  if (state.size() < size::HEADER || value_at(state, offset::STATUS) == 0) return std::nullopt;
  state += agent.read(size::STATE_FIXED - size::HEADER);
  if (state.size() < size::STATE_FIXED) return std::nullopt;
  // The triples are thrown away but must be read: left in the stream, they would be taken for the
  // next state's header.
  agent.read(std::size_t(value_at(state, offset::COUNT)) * size::TRIPLE);
  // primary_record[2] is the third value, so it lies two value sizes past the record's start.
  return value_at(state, offset::PRIMARY_RECORD + 2 * size::VALUE);
}

// Plays a whole match by hand; `answer` gives the bytes sent for a state
// with the given primary_record[2].
void play_by_hand(scripted_client& agent, const std::string& greeting, const std::string& ack,
                  const std::function<std::string(std::int32_t)>& answer) {
  // A failed ASSERT leaves only this helper; the calling test goes on to wait for the server.
  ASSERT_TRUE(agent.connect());
  agent.send(greeting);
  // Grids that arrive short mean the server has ended the exchange. That is no failure here, since
  // a row may provoke it; the caller judges by the server's exit status and output.
  if (agent.read(size::GRID_MESSAGE).size() < size::GRID_MESSAGE) return;
  // The acknowledgement goes out as one string, so a row can append bytes to it: ACK + value(0)
  // puts four extra bytes ahead of the first state.
  agent.send(ack);
  while (std::optional<std::int32_t> third = read_state(agent)) agent.send(answer(*third));
}

TEST(Sparring, CatchesAndNamesABrokenAgent) {
  // Every step waits out the deadline, so that each row shows its own fault.
  auto always = [](std::string bytes) {
    // Captures the bytes by value, because the returned function outlives the parameter it was
    // made from.
    return [bytes](std::int32_t) {
      // One millisecond over the 40 ms a step must wait, so the answer is not also reported as
      // early.
      std::this_thread::sleep_for(41ms);
      return bytes;
    };
  };
  // Answers with no wait, for the one row whose fault is being early.
  auto at_once = [](std::string bytes) { return [bytes](std::int32_t) { return bytes; }; };
  struct row {
    const char* name;
    std::string greeting, ack;
    std::function<std::string(std::int32_t)> answer;
    // A part of the text that must appear both in the server's summary and in its report page.
    std::string named;
  };
  // Each row departs from a correct match in one place. For example, step(0, 0) + "x" is nine
  // bytes where a step has eight, so the server must name 1 byte too many; value(0) alone is half
  // a step, so it must name 4 of 8.
  const row rows[] = {
      {"wrong greeting", value(3), ACK, always(step(0, 0)),
       "the greeting was 03 00 00 00, not 02 00 00 00"},
      {"wrong acknowledgement", HELLO, value(7), always(step(0, 0)),
       "the acknowledgement was 07 00 00 00, not 01 00 00 00"},
      {"bytes before the first state", HELLO, ACK + value(0), always(step(0, 0)),
       "sent 4 bytes between the acknowledgement and the first state"},
      {"step[0] out of range", HELLO, ACK, always(step(5, 0)), "state 0: step[0] is 5, not in 0..4"},
      {"step[1] out of range", HELLO, ACK, always(step(0, -1)), "state 0: step[1] is -1, not in 0..1"},
      {"nine bytes a step", HELLO, ACK, always(step(0, 0) + "x"),
       "sent 1 bytes more than one step for state 0"},
      {"a silent agent", HELLO, ACK, always(""),
       "sent 0 of 8 bytes of the step for state 0 within 0.5"},
      {"half a step, then quiet", HELLO, ACK, always(value(0)),
       "sent 4 of 8 bytes of the step for state 0"},
      {"steps before the deadline", HELLO, ACK, at_once(step(4, 0)),
       " ms early, before its 40 ms were up"},
  };
  // All rows write to this one path. Each reads it only after its server has exited, and so after
  // that server's page is finished.
  std::string page = temp_path("sparring_broken.html");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_process server(SPARRING_SERVER_BINARY, server_args({"--steps", "12", "--report", page}));
    scripted_client agent;
    play_by_hand(agent, r.greeting, r.ack, r.answer);
    // Status 1 is the verdict against the agent; a kept protocol gives 0 and a refused command
    // line gives 2.
    EXPECT_EQ(server.wait(), 1);
    std::string summary = server.output();
    EXPECT_TRUE(contains(summary, r.named)) << summary;
    EXPECT_TRUE(contains(summary, "result: the agent broke the protocol\n")) << summary;
    // The report's page gives the server's own verdict.
    std::string html = file_text(page);
    EXPECT_TRUE(contains(html, r.named));
    EXPECT_TRUE(contains(html, "[\"result\",\"the agent broke the protocol\"]"));
  }
}

// A summary written into a pipe whose reader has gone must not end the
// server by SIGPIPE: the match is judged and its figures written as ever.
TEST(Sparring, AnOutputNoOneReadsChangesNothingElse) {
  // The server's printed output cannot be checked here, so the verdict is taken from the exit
  // status and the figures from this file.
  std::string summary = temp_path("sparring_unread.json");
  child_process server(SPARRING_SERVER_BINARY,
                       server_args({"--steps", "5", "--summary-json", summary}),
                       output_to::gone_reader);
  scripted_client agent;
  play_by_hand(agent, HELLO, ACK, [](std::int32_t third) {
    std::this_thread::sleep_for(milliseconds(40));
    // step[1] is 1 only where primary_record[2] is positive, so these answers would satisfy the
    // stock player's rule as well.
    return step(4, third > 0 ? 1 : 0);
  });
  EXPECT_EQ(server.wait(), 0);
  std::ifstream in(summary);
  // With exceptions turned off, an unreadable or cut file makes parse return a discarded value
  // instead of throwing, and the lookup that follows then fails the test.
  EXPECT_EQ(nlohmann::json::parse(in, nullptr, false)["steps_answered"], 5);
}

TEST(Sparring, AWellBehavedHandPlayedAgentPasses) {
  child_process server(SPARRING_SERVER_BINARY, server_args({"--steps", "5"}));
  scripted_client agent;
  play_by_hand(agent, HELLO, ACK, [](std::int32_t third) {
    std::this_thread::sleep_for(milliseconds(40));
    return step(4, third > 0 ? 1 : 0);
  });
  EXPECT_EQ(server.wait(), 0);
  std::string summary = server.output();
  EXPECT_TRUE(contains(summary, "steps answered   5 of 5 states sent\n")) << summary;
  // The server must print a command that repeats the match, including the seed that server_args
  // passed in.
  EXPECT_TRUE(contains(summary, "play it again    sparring-server --seed 11 --steps 5 ")) << summary;
  EXPECT_TRUE(contains(summary, "violations       0\n")) << summary;
}

TEST(Sparring, JudgesTheProtocolAndTheStockRuleOnlyWhenAskedFor) {
  // A player that takes step[1] = 1 on every state keeps to the protocol;
  // only the stock player's own rule forbids it where primary_record[2] <= 0.
  struct row {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> named;
  };
  // The hand-played agent is the same in both rows; only the flag differs, so the change of status
  // from 0 to 1 comes from the rule alone.
  const row rows[] = {
      {{},
       0,
       {"0..20 triples, fault none\n", "--listen-delay 1000\n",
        "violations       0\n", "result: the agent kept to the protocol\n"}},
      {{"--stock-rule"},
       1,
       {"0..20 triples, fault none, the stock player's rule checked too\n",
        "--listen-delay 1000 --stock-rule\n", "step[1] is 1 though primary_record[2] is ",
        "result: the agent broke the protocol\n"}},
  };
  for (const row& r : rows) {
    // The first row has no arguments, so args[0] may be read only after the check for empty.
    SCOPED_TRACE(r.args.empty() ? "by default" : r.args[0]);
    std::vector<std::string> args{"--steps", "12"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    child_process server(SPARRING_SERVER_BINARY, server_args(args));
    scripted_client agent;
    int not_positive = 0;
    // Counting by reference is sound because play_by_hand returns before not_positive goes out of
    // scope. Without a state at or below 0, the second row would have nothing to report and the
    // first would prove nothing.
    play_by_hand(agent, HELLO, ACK, [&not_positive](std::int32_t third) {
      if (third <= 0) ++not_positive;
      std::this_thread::sleep_for(41ms);
      // Both values are within range (0..4 and 0..1), so nothing but the stock rule can object to
      // this step.
      return step(0, 1);
    });
    EXPECT_GT(not_positive, 0) << "the match must hold states the rule speaks of";
    EXPECT_EQ(server.wait(), r.status);
    std::string summary = server.output();
    for (const std::string& part : r.named) EXPECT_TRUE(contains(summary, part)) << part;
  }
}

// The real agent plays 30 states with the rule checked. Both processes must exit with 0: the
// server's status is its verdict, the agent's shows that it ended in order.
TEST(Sparring, TheStockAgentKeepsToTheStockRule) {
  child_process server(SPARRING_SERVER_BINARY, stock_server_args({"--steps", "30"}));
  agent_process agent;
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(agent.wait(), 0);
  std::string summary = server.output();
  EXPECT_TRUE(contains(summary, "violations       0\n")) << summary;
  EXPECT_TRUE(contains(summary, "result: the agent kept to the protocol\n")) << summary;
}

TEST(Sparring, EveryFaultModeLeavesTheRealAgentStanding) {
  struct row {
    const char* fault;
    std::string agent_prints;  // "timeout" lines aside
    const char* agent_did;
  };
  // The faults are the server's own doing, so every row still expects status 0 from both sides and
  // a verdict that the agent kept to the protocol. What differs is how the agent's end is
  // described and what it prints.
  const row rows[] = {
      {"grids-cut", LOST_IN_GRIDS,
       "closed the connection after the server closed the connection inside the grids"},
      {"state-cut", LOST, "closed the connection after the server closed the connection inside a state"},
      {"grids-end", "", "closed the connection after the server sent grids with status 0"},
      {"negative-count", LOST, "closed the connection after the server sent a state whose count is -1"},
      {"huge-count", LOST, "closed the connection after the server sent a count of 2147483647"},
      {"trickle", "", "closed the connection after the server ended the exchange"},
      {"close-unread", stream_line(LOST) + LOST, "cannot be heard"},
      {"late-listen", "", "closed the connection after the server ended the exchange"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    std::string path = temp_path("sparring_fault.jsonl");
    std::string page = temp_path("sparring_fault.html");
    child_process server(SPARRING_SERVER_BINARY,
                         stock_server_args({"--steps", "6", "--fault", r.fault, "--listen-delay",
                                            "300", "--transcript", path, "--report", page}));
    agent_process agent;
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(agent.wait(), 0);
    // Reads the transcript back and renders the page from it a second time; the result must equal
    // the server's page byte for byte. This ties transcript, report and verdict together for
    // matches that were broken off too.
    auto read = transcript::read_file(path);
    if (auto* e = std::get_if<transcript::read_error>(&read))
      ADD_FAILURE() << transcript::describe(*e);
    else  // the page of the match, with the server's verdict, as any program makes it
      EXPECT_EQ(file_text(page), match_report::render_report(std::get<transcript::match>(read),
                                                       kept_to_the_protocol()));
    // Timeout lines are split off first, so only the agent's other output is compared, and
    // exactly.
    EXPECT_EQ(split_timeouts(agent.output()).rest, r.agent_prints);
    std::string summary = server.output();
    EXPECT_TRUE(contains(summary, std::string("the agent        ") + r.agent_did)) << summary;
    EXPECT_TRUE(contains(summary, "result: the agent kept to the protocol\n")) << summary;
  }
}

TEST(Sparring, TranscriptReadsBackAsTheMatchThatWasPlayed) {
  std::string path = temp_path("sparring_transcript.jsonl");
  // Gives its options as --name=value, where most tests here pass name and value as separate
  // arguments.
  child_process server(SPARRING_SERVER_BINARY,
                       stock_server_args({"--steps=3", "--max-count=2", "--transcript=" + path}));
  agent_process agent;
  // Both processes must have ended well before the file is read, hence ASSERT and not EXPECT.
  ASSERT_EQ(server.wait(), 0);
  ASSERT_EQ(agent.wait(), 0);

  auto read = transcript::read_file(path);
  // The streamed message is evaluated only when the assertion fails, so std::get<read_error> is
  // never called on a transcript that was read well.
  ASSERT_TRUE(std::holds_alternative<transcript::match>(read))
      << transcript::describe(std::get<transcript::read_error>(read));
  const transcript::match& m = std::get<transcript::match>(read);
  EXPECT_EQ(m.source, "sparring-server");
  EXPECT_EQ(m.header["seed"], 11);
  EXPECT_EQ(m.header["options"]["steps"], 3);
  EXPECT_EQ(m.header["options"]["max_count"], 2);
  EXPECT_EQ(m.header["options"]["fault"], "none");
  EXPECT_EQ(m.header["options"]["stock_rule"], true);

  std::vector<std::string> kinds;
  // Starts below zero so that a first line at 0 ms passes. Equal times are allowed as well; only a
  // step backwards fails.
  double last_ms = -1;
  // Passes over lines[0]; each line after it must carry "ms", "from" and "type".
  for (std::size_t i = 1; i < m.lines.size(); ++i) {
    const nlohmann::json& l = m.lines[i];
    double ms = l["ms"];
    EXPECT_GE(ms, last_ms) << "time only moves forward: " << l.dump();
    last_ms = ms;
    kinds.push_back(l["from"].get<std::string>() + " " + l["type"].get<std::string>());
  }
  // Three opening lines, a state and a step for each of the 3 steps, then two closing lines: 3 + 6
  // + 2 = 11 lines, in exactly this order.
  std::vector<std::string> expected{"agent greeting", "server grids", "agent acknowledgement"};
  for (int i = 0; i < 3; ++i) {
    expected.push_back("server state");
    expected.push_back("agent step");
  }
  expected.push_back("server end");
  expected.push_back("agent close");
  EXPECT_EQ(kinds, expected);

  // Must hold before the loop, which uses step.index to look up the state a step answers.
  ASSERT_EQ(m.states.size(), 3u);
  ASSERT_EQ(m.steps.size(), 3u);
  for (const transcript::step_record& step : m.steps) {
    SCOPED_TRACE(step.index);
    // The latency is optional and is dereferenced below, so its absence has to end the test here.
    ASSERT_TRUE(step.latency_ms);
    EXPECT_GE(*step.latency_ms, 40) << "the agent waits out the deadline";
    // The latency must agree with the transcript's own times: a state at 100.000 ms answered at
    // 141.250 ms needs a latency of 41.250, give or take 0.002.
    EXPECT_NEAR(step.ms - m.states[std::size_t(step.index)].ms, *step.latency_ms, 0.002);
  }
}

TEST(Sparring, CountsReadRight) {
  struct row {
    std::vector<std::string> args;
    std::string line;
  };
  // Checks singular and plural, and how fault states are counted. In state-cut the fault's state
  // comes on top of the 1 asked for; in close-unread the 5 asked for are split into 3 answered and
  // 2 of the fault's.
  const row rows[] = {
      {{"--steps", "1"},
       "sparring-server: seed 11, 1 state with 0..20 triples, fault none, the stock player's rule "
       "checked too\n"},
      {{"--steps", "1"}, "steps answered   1 of 1 state sent\n"},
      {{"--steps", "1", "--fault", "state-cut"},
       "steps answered   1 of 1 state sent, then the fault's state\n"},
      {{"--steps", "5", "--fault", "close-unread"},
       "steps answered   3 of 3 states sent, then the fault's 2 states\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    child_process server(SPARRING_SERVER_BINARY, stock_server_args(r.args));
    agent_process agent;
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(agent.wait(), 0);
    EXPECT_TRUE(contains(server.output(), r.line)) << server.output();
  }
}

// Starts no agent at all. Nobody connecting is a failure with status 1, not a usage error with
// status 2, and the one line must be the whole output.
TEST(Sparring, GivesUpWhenNoAgentConnects) {
  child_process server(SPARRING_SERVER_BINARY, {"--accept-timeout", "0.2"});
  EXPECT_EQ(server.wait(), 1);
  EXPECT_EQ(server.output(), "sparring-server: no agent connected within 0.2 s\n");
}

TEST(Sparring, RefusesABadCommandLineAndExplainsItself) {
  // These three texts are shared by several rows, so that different spellings of one mistake are
  // held to the same message.
  const std::string unknown = "sparring-server: unknown option --bogus (see --help)\n";
  const std::string steps = "sparring-server: --steps takes a count from 0 to 1000000 (see --help)\n";
  // The system's own text for a path whose directory does not exist, which the server must append
  // to its message.
  const std::string unwritable = ": No such file or directory\n";
  struct row {
    std::vector<std::string> args;
    std::string says;
  };
  // An empty value and an absent one are told apart: "--steps=" has a value that is no count,
  // while a bare "--seed" at the end of the line lacks one. A file that cannot be written is
  // refused in the same way, with status 2.
  const row rows[] = {
      {{"--bogus"}, unknown},
      {{"--bogus", "1"}, unknown},
      {{"--bogus=1"}, unknown},
      {{"-x"}, "sparring-server: unknown option -x (see --help)\n"},
      {{"stray"}, "sparring-server: unexpected argument 'stray' (see --help)\n"},
      {{"--steps", "10", "stray"}, "sparring-server: unexpected argument 'stray' (see --help)\n"},
      {{"--steps", "many"}, steps},
      {{"--steps=many"}, steps},
      {{"--steps="}, steps},
      {{"--fault", "no-such-fault"}, "sparring-server: --fault names no known fault (see --help)\n"},
      {{"--seed"}, "sparring-server: --seed needs a value (see --help)\n"},
      {{"--stock-rule=1"}, "sparring-server: --stock-rule takes no value (see --help)\n"},
      {{"--accept-timeout", "0"},
       "sparring-server: --accept-timeout takes seconds, above 0 (see --help)\n"},
      {{"--summary-json", "no/such/dir/summary.json"},
       "sparring-server: cannot write no/such/dir/summary.json" + unwritable},
      {{"--transcript=no/such/dir/t.jsonl"},
       "sparring-server: cannot write no/such/dir/t.jsonl" + unwritable},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    // Captures the error stream too, and the comparison below is exact, so the refusal must be one
    // line with nothing around it.
    child_process server(SPARRING_SERVER_BINARY, r.args, output_to::pipe_with_errors);
    EXPECT_EQ(server.wait(), 2);
    EXPECT_EQ(server.output(), r.says);
  }
  child_process help(SPARRING_SERVER_BINARY, {"--help"});
  EXPECT_EQ(help.wait(), 0);
  // The same eight names that the fault-mode test above plays; a mode added to one list belongs in
  // the other.
  for (const char* fault : {"grids-cut", "state-cut", "grids-end", "negative-count", "huge-count",
                            "trickle", "close-unread", "late-listen"})
    EXPECT_TRUE(contains(help.output(), fault)) << fault;
}

}  // namespace
