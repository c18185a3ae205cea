// match-series reads the sparring server's summaries as the server writes
// them: a field of the wrong type, out of its range or missing, and a line
// longer than any reader takes, are each refused naming the file and the
// field, exit 2, never a figure made of them.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/harness.h"
#include "tests/support/temp_path.h"

namespace {

using namespace e2e;

// A summary as the server writes it, of a match of three steps.
const std::string SUMMARY =
    R"({"seed":5,"options":{"steps":3,"min_count":0,"max_count":20,"fault":"none",)"
    R"("step_timeout_s":2.0,"listen_delay_ms":1000,"stock_rule":false},"states_sent":3,)"
    R"("fault_states":0,"steps_answered":3,"default_steps":0,"violations":0,)"
    R"("went_quiet":false,"overshoot_ms":{"min":1.609,"median":2.271,"p99":2.887,)"
    R"("max":2.887},"step_overshoot_ms":[1.609,2.887,2.271]})";

std::string with(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << from << " is not in the summary";
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(MatchSeries, AFieldOfTheWrongTypeOrRangeIsNamedWithItsFile) {
  const std::string count = " is not a count from 0 to 2147483647\n";
  const struct {
    const char* name;
    std::string summary;
    int status;
    std::string said;  // after "match-series: FILE "
  } rows[] = {
      {"as the server writes it", SUMMARY, 0, ""},
      {"a count beyond any int", with(SUMMARY, R"("states_sent":3)", R"("states_sent":1e300)"),
       2, "\"states_sent\"" + count},
      {"a negative count", with(SUMMARY, R"("violations":0)", R"("violations":-1)"), 2,
       "\"violations\"" + count},
      {"a count as text", with(SUMMARY, R"("steps_answered":3)", R"("steps_answered":"3")"), 2,
       "\"steps_answered\"" + count},
      {"a count with a fraction", with(SUMMARY, R"("states_sent":3)", R"("states_sent":2.5)"), 2,
       "\"states_sent\"" + count},
      {"a seed beyond 32 bits", with(SUMMARY, R"("seed":5)", R"("seed":4294967296)"), 2,
       "\"seed\" is not a seed from 0 to 4294967295\n"},
      {"a negative seed", with(SUMMARY, R"("seed":5)", R"("seed":-5)"), 2,
       "\"seed\" is not a seed from 0 to 4294967295\n"},
      {"a flag that is a number", with(SUMMARY, R"("went_quiet":false)", R"("went_quiet":0)"), 2,
       "\"went_quiet\" is not true or false\n"},
      {"a latency before its state", with(SUMMARY, "[1.609,", "[-41,"), 2,
       "\"step_overshoot_ms\" is not a list of each step's ms over the deadline, from -40 to "
       "3600000\n"},
      {"a latency beyond any double", with(SUMMARY, "[1.609,", "[1e999,"), 2,
       "is no sparring server's --summary-json\n"},
      {"a latency as text", with(SUMMARY, "[1.609,", "[\"1.6\","), 2,
       "\"step_overshoot_ms\" is not a list of each step's ms over the deadline, from -40 to "
       "3600000\n"},
      {"fewer latencies than steps", with(SUMMARY, "[1.609,", "["), 2,
       "\"step_overshoot_ms\" holds 2 steps, not the 3 of \"steps_answered\"\n"},
      {"a field missing", with(SUMMARY, R"("violations":0,)", ""), 2,
       "has no \"violations\": it is no sparring server's --summary-json\n"},
      {"a second line", SUMMARY + "\n" + SUMMARY, 2,
       "holds more than one line: it is no sparring server's --summary-json\n"},
      {"a line past the bound", with(SUMMARY, "{", "{" + std::string(64 << 20, ' ')), 2,
       "line 1 is longer than the 64 MiB a line may hold\n"},
  };
  const std::string path = temp_path("summary.json");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.summary << "\n";
    for (const char* what : {"line", "total"}) {
      child_process series(MATCH_SERIES_BINARY, {what, path, "0"}, output_to::pipe_with_errors);
      // Reading past a 64 MiB line takes seconds on a busy machine, where
      // the tests run side by side.
      EXPECT_EQ(series.wait(60s), r.status) << what;
      if (r.status == 0) {
        EXPECT_EQ(series.output().find("match-series"), std::string::npos) << series.output();
      } else {
        EXPECT_EQ(series.output(), "match-series: " + path + " " + r.said) << what;
      }
    }
  }
  std::remove(path.c_str());
}

}  // namespace
