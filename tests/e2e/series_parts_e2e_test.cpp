// match-series total of a series played in parts (the tasks of a job
// array): the parts' own totals sum to what the matches give together, and
// the seeds no part holds are named.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/harness.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_path.h"

namespace {

using namespace e2e;

// A sparring server's --summary-json of a match of two states.
std::string server_summary(int seed, int violations, const char* overshoots,
                           const char* steps = "2") {
  // The overshoots are pasted in as the inside of a JSON array: "0.25,4.5" becomes [0.25,4.5].
  // Pass two of them, to agree with the fixed count of two states. The steps value lands only in
  // the options, so "3" makes a match with other options and changes nothing else.
  return std::string("{\"seed\":") + std::to_string(seed) + ",\"options\":{\"steps\":" + steps +
         "},\"states_sent\":2,\"steps_answered\":2,\"violations\":" +
         std::to_string(violations) + ",\"went_quiet\":false,\"step_overshoot_ms\":[" +
         overshoots + "]}";
}

struct run {
  int status;
  std::string output;
};

run series(std::vector<std::string> args) {
  child_process tool(MATCH_SERIES_BINARY, std::move(args), output_to::pipe_with_errors);
  int status = tool.wait();
  return {status, tool.output()};
}

// Seeds 5 to 8 as four matches' summaries (5 late steps in all, seed 7
// with one violation), and as two parts of two matches each.
class Parts : public testing::Test {
 protected:
  void SetUp() override {
    const char* overshoots[] = {"0.25,4.5", "0.5,0.75", "1.25,2.0", "3.0,0.125"};
    for (int i = 0; i < 4; ++i)
      match[i] = written("m" + std::to_string(i) + ".json",
                         server_summary(5 + i, i == 2 ? 1 : 0, overshoots[i]));
    first = temp_path("part0.json");
    second = temp_path("part1.json");
    ASSERT_EQ(series({"total", "--summary-json", first, match[0], "2", match[1], "0"}).status, 0);
    ASSERT_EQ(series({"total", "--summary-json", second, match[2], "2", match[3], "1"}).status, 1);
  }

  std::string match[4], first, second;
};

TEST_F(Parts, SumToTheTotalOfTheirMatches) {
  std::string whole = temp_path("whole.json"), summed = temp_path("summed.json");
  run together = series({"total", "--summary-json", whole, match[0], "2", match[1], "0", match[2],
                         "2", match[3], "1"});
  run parts = series({"total", "--parts", "--seed", "5", "--matches", "4", "--summary-json",
                      summed, second, first});
  const std::string lines =
      "all 4 matches: 8 states, 5 late steps, 1 violation, latency over 40 ms p50 0.750 p99 "
      "4.500\n"
      "worst match: seed 7\n"
      "result: 1 of 4 matches broke the protocol\n";
  EXPECT_EQ(together.output, lines);
  EXPECT_EQ(parts.output, lines);
  EXPECT_EQ(together.status, 1);
  EXPECT_EQ(parts.status, 1);
  std::string json = file_text(summed);
  EXPECT_NE(json.find("\"late_steps\":5,\"violations\":1,\"broke_protocol\":1,"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"worst_seed\":7,\"missing_seeds\":[],\"each\":[{\"seed\":5,"),
            std::string::npos)
      << json;
  // Without the series' seeds, the JSON is the matches' own, whole.
  std::string again = temp_path("again.json");
  EXPECT_EQ(series({"total", "--parts", "--summary-json", again, first, second}).status, 1);
  EXPECT_EQ(file_text(again), file_text(whole));
}

// A part's matches come back as they went in: a recorded match with its
// late steps' indexes and causes, and one against a server of the player's
// own, which nothing checked (no violations; kept_protocol from its exit
// statuses); each with the exit statuses the runner told.
TEST(SeriesParts, KeepEachMatchAsTheRunnerToldIt) {
  // Seed 8 has no violations, late_step_indexes or late_step_causes, and these must stay absent
  // rather than turn into zeros or empty lists. Its server_status of 3 goes with kept_protocol
  // false. The median of 0.5 and 1.5 is given as 0.5, the lower of the two, not their mean.
  const std::string each =
      R"("each":[{"seed":7,"states_sent":2,"steps_answered":2,"late_steps":2,"violations":0,)"
      R"("went_quiet":false,"kept_protocol":true,"overshoot_ms":{"min":0.5,"median":0.5,)"
      R"("p99":1.5,"max":1.5},"step_overshoot_ms":[0.5,1.5],"late_step_indexes":[0,1],)"
      R"("late_step_causes":["overran",null],"server_status":0,"agent_status":0},{"seed":8,)"
      R"("states_sent":1,"steps_answered":1,"late_steps":0,"went_quiet":false,)"
      R"("kept_protocol":false,"overshoot_ms":{"min":2.0,"median":2.0,"p99":2.0,"max":2.0},)"
      R"("step_overshoot_ms":[2.0],"server_status":3,"agent_status":0}])";
  std::string part = written("runner_part.json", R"({"matches":2,"options":{"steps":2},)" + each +
                                                     "}\n");
  std::string total = temp_path("runner_total.json");
  // Both seeds are there, so the status of 1 is owed to seed 8, which did not keep the protocol.
  EXPECT_EQ(series({"total", "--parts", "--seed", "7", "--matches", "2", "--summary-json", total,
                    part})
                .status,
            1);
  std::string json = file_text(total);
  // The closing brace straight after the text makes "each" the last key and rules out a further
  // match.
  EXPECT_NE(json.find("\"missing_seeds\":[]," + each + "}"), std::string::npos) << json;
}

TEST_F(Parts, TheSeedsNoPartHoldsAreNamedAndTheSeriesIsIncomplete) {
  struct row {
    std::vector<std::string> args;
    std::string last_lines;
  };
  // The first part holds seeds 5 and 6, the second 7 and 8. A series of six from seed 5 runs to
  // 10, so the first part alone leaves 7-10 missing. Neighbouring seeds are joined into a range,
  // separate ones listed with commas. The last row reads no part at all: its seeds wrap round at
  // 32 bits, 4294967295, 0, 1, and still count as one range.
  const row rows[] = {
      {{"--seed", "5", "--matches", "6", first},
       "missing: seeds 7-10 (no summary holds them)\n"
       "result: series incomplete, 4 of 6 matches missing\n"},
      {{"--seed", "4", "--matches", "6", first, second},
       "missing: seeds 4, 9 (no summary holds them)\n"
       "result: series incomplete, 2 of 6 matches missing\n"},
      {{"--seed", "5", "--matches", "5", second, first},
       "missing: seed 9 (no summary holds it)\n"
       "result: series incomplete, 1 of 5 matches missing\n"},
      {{"--seed", "4294967295", "--matches", "3"},
       "missing: seeds 4294967295-1 (no summary holds them)\n"
       "result: series incomplete, 3 of 3 matches missing\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    std::vector<std::string> args = {"total", "--parts"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    run total = series(args);
    EXPECT_EQ(total.status, 1);
    // Without this check a shorter output would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(total.output.size(), r.last_lines.size()) << total.output;
    EXPECT_EQ(total.output.substr(total.output.size() - r.last_lines.size()), r.last_lines)
        << total.output;
  }
}

TEST_F(Parts, ASeriesThatDoesNotAddUpIsRefused) {
  std::string other = written("other.json", server_summary(9, 0, "0.5,0.5", "3"));
  std::string other_part = temp_path("other_part.json");
  ASSERT_EQ(series({"total", "--summary-json", other_part, other, "0"}).status, 0);
  struct row {
    std::vector<std::string> args;
    std::string line;
  };
  const row rows[] = {
      {{"--parts", "--seed", "6", "--matches", "4", first, second},
       "match-series: seed 5 is not one of the series' seeds, 6 to 9\n"},
      {{"--parts", first, first}, "match-series: seed 5 is summed up twice\n"},
      {{"--parts", first, other_part},
       "match-series: seed 9 was played with other server options than seed 5\n"},
      {{"--parts", match[0]},
       "match-series: " + match[0] +
           " has no \"each\": it is no series' --summary-json (match-runner's, or a total's)\n"},
      {{first, "0"},
       "match-series: " + first + " has no \"seed\": it is no sparring server's --summary-json\n"},
      {{"--parts", "--seed", "5", first},
       "match-series: --seed needs --matches N: the series is seeds S to S+N-1 (see --help)\n"},
      {{"--matches", "4", match[0], "0"},
       "match-series: --matches needs --seed S: the series is seeds S to S+N-1 (see --help)\n"},
      {{match[0], "3"}, "match-series: " + match[0] + " has 2 states sent, fewer than its 3 late steps\n"},
      {{"--parts", "--summary-json", first, first},
       "match-series: cannot write " + first + ": it is a summary it reads\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    std::vector<std::string> args = {"total"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    run total = series(args);
    EXPECT_EQ(total.status, 2);
    EXPECT_EQ(total.output, r.line) << "one line, and only it";
  }
}

}  // namespace

// A paired series played in two parts: its figures over both parts' seeds,
// and the sequential test run over them in seed order. B's scores are 1
// to 3 points over A's on seeds 0 to 5, worked out by hand: the mean gain
// is 2; with a margin of 1 the test is not decided within 6 seeds, and
// says how many more to submit; the seeds of both parts once more, each
// gain 100 or more, decide for B.
std::string paired_part(std::uint32_t first, const std::vector<double>& gains) {
  std::string text = "{\"type\":\"paired_series\",\"test\":null,\"pairs\":[";
  for (std::size_t i = 0; i < gains.size(); ++i)
    text += std::string(i ? "," : "") + "{\"seed\":" + std::to_string(first + i) +
            ",\"compared\":true,\"states\":10,\"differing\":1,\"a_late\":0,\"b_late\":0,"
            "\"a_score\":10,\"b_score\":" + std::to_string(10 + gains[i]) + "}";
  return text + "]}";
}

TEST(SeriesParts, APairedSeriesIsSummedAndTestedOverAllItsParts) {
  std::string one = written("pairs-0.json", paired_part(0, {1, 3, 2})),
              two = written("pairs-1.json", paired_part(3, {2, 1, 3}));
  run r = series({"pairs", "--sequential", "outcome", "--margin", "1", two, one});
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_NE(r.output.find("paired series: 6 seeds, 6 compared\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n  outcome          B - A mean +2.000 (95 % "), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("B better on 6, the same on 0, worse on 0\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nsequential test on outcome (margin 1, alpha 0.05, beta 0.05): not "
                          "decided after 6 seeds; about 4 more seeds would decide it"),
            std::string::npos)
      << r.output;
  std::string far = written("pairs-2.json",
                            paired_part(0, {100, 120, 110, 130, 105, 115, 125, 100, 110, 120}));
  run decided = series({"pairs", "--sequential", "outcome", "--margin", "1", far});
  EXPECT_EQ(decided.status, 0) << decided.output;
  EXPECT_NE(decided.output.find("decided for B after 10 seeds\n"), std::string::npos) << decided.output;
  run twice = series({"pairs", one, one});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.output, "match-series: seed 0 is in two parts of the series\n");
}

// The outcomes the servers reported come through the parts into the total
// (the cluster's, tools/match-array.sh): summed, spread, counted by result,
// the missing and the malformed apart and never as a score.
TEST(SeriesParts, CarryEachMatchsOutcomeIntoTheTotal) {
  const char* outcomes[] = {R"({"state":"scored","score":12.0,"result":"win"})",
                            R"({"state":"scored","score":-2.5,"result":"loss"})",
                            R"({"state":"missing","reason":"the server printed no outcome line"})",
                            R"({"state":"scored","score":"lots"})"};
  std::string match[4];
  for (int i = 0; i < 4; ++i) {
    std::string summary = server_summary(5 + i, 0, "0.5,0.5");
    summary.insert(summary.size() - 1, std::string(",\"outcome\":") + outcomes[i]);
    match[i] = written("outcome" + std::to_string(i) + ".json", summary);
  }
  std::string first = temp_path("outcome_part0.json"), second = temp_path("outcome_part1.json");
  ASSERT_EQ(series({"total", "--summary-json", first, match[0], "0", match[1], "0"}).status, 0);
  ASSERT_EQ(series({"total", "--summary-json", second, match[2], "0", match[3], "0"}).status, 0);
  std::string total = temp_path("outcome_total.json");
  run parts = series({"total", "--parts", "--seed", "5", "--matches", "4", "--summary-json",
                      total, first, second});
  EXPECT_EQ(parts.status, 0) << parts.output;
  EXPECT_NE(parts.output.find("\noutcome: 2 of 4 matches scored, sum 9.5, mean 4.75, min -2.5, "
                              "median 4.75, max 12; 1 win, 0 draws, 1 loss; 1 missing, 1 "
                              "malformed\nresult: "),
            std::string::npos)
      << parts.output;
  std::string json = file_text(total);
  EXPECT_NE(json.find(R"("outcome":{"matches":4,"scored":2,"missing":1,"malformed":1,"sum":9.5,)"
                      R"("mean":4.75,"min":-2.5,"median":4.75,"max":12.0,"wins":1,"draws":0,)"
                      R"("losses":1},"each":[)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("outcome":{"state":"malformed","reason":"a scored outcome without a )"
                      R"(number for its score"}})"),
            std::string::npos)
      << json;
  for (const std::string& file : {first, second, total}) std::remove(file.c_str());
}
