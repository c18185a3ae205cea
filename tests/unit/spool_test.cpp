// Lines put aside on disk and read back, and a match's steps put aside with
// their decisions taken in, as the whole-file read takes them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "lib/text/spool.h"
#include "lib/transcript/step_spool.h"
#include "tests/support/transcripts.h"

namespace {

using namespace test_transcripts;

TEST(Spool, ReadsBackEveryLineInOrderAndByItsPlace) {
  struct row {
    const char* name;
    std::vector<std::string> lines;
  } rows[] = {
      {"one empty line", {""}},
      {"short lines", {"a", "", "bc", "{\"x\":1}"}},
      {"a line longer than a block", {"before", std::string(3 << 20, 'x'), "after"}},
      {"lines over many blocks", std::vector<std::string>(40000, std::string(100, 'y'))},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    text::spool s;
    std::vector<std::int64_t> places;
    for (const std::string& line : r.lines) {
      places.push_back(s.end());
      ASSERT_TRUE(s.add(line)) << s.error();
    }
    EXPECT_EQ(s.lines(), std::int64_t(r.lines.size()));
    std::string line;
    for (int pass = 0; pass < 2; ++pass) {  // and again after a rewind
      s.rewind();
      for (const std::string& expected : r.lines) {
        ASSERT_TRUE(s.next(line));
        ASSERT_EQ(line, expected);
      }
      EXPECT_FALSE(s.next(line));
    }
    // The last, the first, the middle one and the one before it, by place.
    const std::size_t n = r.lines.size();
    for (std::size_t i : {n - 1, std::size_t(0), n / 2, n / 2 == 0 ? 0 : n / 2 - 1}) {
      ASSERT_TRUE(s.read_at(places[i], line));
      ASSERT_EQ(line, r.lines[i]);
    }
    ASSERT_TRUE(s.add("last"));  // a line added after reading comes after the rest
    ASSERT_TRUE(s.read_at(s.end() - 5, line));
    EXPECT_EQ(line, "last");
    EXPECT_EQ(s.error(), "");
  }
}

TEST(Spool, SaysWhyWhenItHasNowhereToGo) {
  const char* was = std::getenv("TMPDIR");
  std::string kept = was ? was : "";
  setenv("TMPDIR", "/nonexistent-directory", 1);
  text::spool s;
  EXPECT_FALSE(s.add("a line"));
  EXPECT_FALSE(s.add("another"));
  EXPECT_EQ(s.error(), "cannot make a temporary file in /nonexistent-directory: "
                       "No such file or directory");
  std::string line;
  s.rewind();
  EXPECT_FALSE(s.next(line));
  if (was) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
}

// A file that cannot grow (here, past the process's file size limit, as on
// a full disk): the line that does not fit fails, and so does all after it.
TEST(Spool, SaysWhyWhenItsFileCannotGrow) {
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  text::spool s;
  const std::string line(1000, 'z');
  int added = 0;
  while (added < 5000 && s.add(line)) ++added;
  setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_LT(added, 5000);
  EXPECT_EQ(s.error(), "cannot write a temporary file: File too large");
  EXPECT_FALSE(s.add("more"));
  std::string back;
  EXPECT_FALSE(s.read_at(0, back));
}

// Two late steps whose decisions come after both, the later step's first:
// the steps read back are the whole-file read's, fact for fact.
TEST(StepSpool, ReadsBackEachStepWithItsDecisionAsTheWholeFileReadDoes) {
  std::vector<transcript::line> lines = good_lines();
  lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
  lines.resize(9);  // up to the second step
  lines[5]["late"] = true;
  lines[5]["sent"] = "default";
  lines[5]["state_ms"] = 20.9;
  lines[5]["notes"] = {{"depth", 3}};
  lines[7]["late"] = true;
  lines[7]["sent"] = "offer";
  lines[7]["offers"] = 2;
  transcript::line second = transcript::decision_line(150.5, 1, 90.25);
  second["returned_ms"] = 150.25;
  second["cause"] = "overran";
  second["notes"] = {{"depth", 9}, {"why", "text \xff"}};
  transcript::line first = transcript::decision_line(160.5, 0, std::nullopt);
  first["cause"] = "unfinished";
  lines.push_back(second);
  lines.push_back(first);
  const std::string text = text_of(lines);

  auto whole = transcript::read_text(text, "t.jsonl");
  ASSERT_TRUE(std::holds_alternative<transcript::match>(whole));
  const std::vector<transcript::step_record>& expected = std::get<transcript::match>(whole).steps;

  transcript::stream in(text, "t.jsonl");
  transcript::step_spool steps;
  transcript::entry e;
  for (double state_ms = 1; in.next(e); state_ms += 1) ASSERT_TRUE(steps.take(e, state_ms));
  ASSERT_FALSE(in.error());
  EXPECT_EQ(steps.steps(), 2);
  std::vector<transcript::step_record> got;
  std::vector<std::optional<double>> state_times;
  ASSERT_TRUE(steps.each([&](const transcript::step_record& s, std::optional<double> state_ms) {
    got.push_back(s);
    state_times.push_back(state_ms);
  })) << steps.error();
  ASSERT_EQ(got.size(), expected.size());
  std::set<std::string> held;  // the fields some step holds: each is put to the test
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    for (const auto& field : transcript::STEP_FIELDS) {
      SCOPED_TRACE(field.key);
      transcript::line got_field, expected_field;
      field.put(field.key, got[i], got_field);
      field.put(field.key, expected[i], expected_field);
      EXPECT_EQ(transcript::line_text(got_field), transcript::line_text(expected_field));
      if (expected_field.contains(field.key)) held.insert(field.key);
    }
    EXPECT_EQ(transcript::line_text(transcript::account_json(got[i])),
              transcript::line_text(transcript::account_json(expected[i])));
    EXPECT_TRUE(state_times[i].has_value());
  }
  for (const auto& field : transcript::STEP_FIELDS) EXPECT_TRUE(held.count(field.key)) << field.key;
  EXPECT_EQ(got[1].cause, "overran");
  EXPECT_EQ(got[1].decision_ms, 90.25);
  EXPECT_EQ(got[0].cause, "unfinished");
  EXPECT_EQ(got[0].notes, nlohmann::json({{"depth", 3}}));
}

}  // namespace
