// match-compare's reader of a run against the transcript reader's whole
// read of the same recording: each state's step, triple count, digest,
// headroom, account and timeline (put aside, and read back) as the
// recording has them; a replay's --json read by the same table of facts.
#include <gtest/gtest.h>

#include <fstream>

#include "lib/match_compare/run_reader.h"
#include "lib/transcript/read.h"
#include "tests/support/temp_path.h"

namespace {

// The result refers into `kept`, so the caller's optional must outlive it. An unreadable file is
// recorded as a failure but does not stop the test: `kept` then holds a default run, which keeps
// the reference valid, and the caller's size check fails next.
const compare::run& read_good(const std::string& path, std::optional<compare::run>& kept,
                              compare::reading wanted = {}) {
  auto read = compare::read_run(path, wanted);
  if (auto* bad = std::get_if<compare::unreadable>(&read)) ADD_FAILURE() << bad->what;
  kept.emplace();
  if (auto* good = std::get_if<compare::run>(&read)) *kept = std::move(*good);
  return *kept;
}

// Reads each fixture three ways: whole, as a run with timelines, and as a run without. The whole
// read supplies every expected value, so no figures are written out here.
TEST(RunReader, TakesEachStateOfARecordingAsTheWholeReadHasIt) {
  for (const char* name : {"recording.jsonl", "timeline.jsonl", "sparring.jsonl"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TRANSCRIPT_FIXTURES "/report/") + name;
    auto whole = transcript::read_file(path);
    ASSERT_TRUE(std::holds_alternative<transcript::match>(whole));
    const transcript::match& m = std::get<transcript::match>(whole);
    std::optional<compare::run> kept, untimed;
    const compare::run& r = read_good(path, kept);
    const compare::run& without = read_good(path, untimed, compare::reading{false});
    // A run's states are counted against the recording's steps, not its states. The assertion also
    // guards the indexing in the loop.
    ASSERT_EQ(r.states.size(), m.steps.size());
    ASSERT_EQ(without.states.size(), m.steps.size());
    for (std::size_t i = 0; i < m.steps.size(); ++i) {
      const transcript::step_record& step = m.steps[i];
      const compare::state_run& s = r.states[i];
      SCOPED_TRACE(step.index);
      EXPECT_EQ(s.index, step.index);
      EXPECT_EQ(s.step(), step.step);
      // The step's index is used as a position among the states; the next assertion confirms that
      // the state found there carries that index before anything is compared with it.
      const transcript::state_record& state = m.states[std::size_t(step.index)];
      ASSERT_EQ(state.index, step.index);
      EXPECT_EQ(s.triples(), std::uint32_t(state.triples.size()));
      EXPECT_EQ(s.digest(), state.digest);
      EXPECT_EQ(s.decision_ms(), step.decision_ms);
      EXPECT_EQ(s.offers(), step.offers);
      EXPECT_EQ(s.late(), step.late.value_or(false));
      // Headroom needs both times: a deadline at 40 and a return at 35.5 would leave 4.5. With
      // either missing there must be no value, not a zero.
      if (step.times.deadline_ms && step.times.returned_ms)
        EXPECT_DOUBLE_EQ(*s.headroom_ms(), *step.times.deadline_ms - *step.times.returned_ms);
      else
        EXPECT_FALSE(s.headroom_ms());
      // The recorded word wins. Without one, a late state counts as having sent "default", and any
      // other gives an empty string.
      EXPECT_EQ(s.sent(), step.sent ? *step.sent : s.late() ? "default" : "");
      // The timeline comes back from the aside, and is not put aside unasked.
      const compare::state_aside aside = r.aside_of(s);
      const compare::state_aside untimed_aside = without.aside_of(without.states[i]);
      // Going through the table of keys checks each time it lists, and equal optionals also mean
      // that a time absent from the recording stays absent.
      for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(aside.timeline.*key.time, step.times.*key.time);
        EXPECT_FALSE(untimed_aside.timeline.*key.time);
      }
      EXPECT_EQ(without.states[i].step(), s.step());
    }
  }
}

// The facts of one state are split between "states", which has the step and the deadline, and
// "per_state", which has what was sent, offers and notes; both entries carry the index.
TEST(RunReader, ReadsAReplaysAccountsByTheTableOfFacts) {
  const std::string path = temp_path("replay.json");
  std::ofstream(path) << R"({"transcript":"a.jsonl","states":[)"
                      << R"({"index":0,"decision_ms":1.5,"step":[1,0],"over_deadline":false},)"
                      << R"({"index":1,"decision_ms":50,"step":[2,0],"over_deadline":true}],)"
                      << R"("per_state":[{"index":0,"sent":"offer","offers":2,)"
                      << R"("notes":{"depth":3,"why":"w"}},)"
                      << R"({"index":1,"sent":"default","threw":"no step"}]})" << "\n";
  std::optional<compare::run> kept;
  const compare::run& r = read_good(path, kept);
  ASSERT_EQ(r.states.size(), 2u);
  EXPECT_STREQ(r.states[0].sent(), "offer");
  EXPECT_EQ(r.states[0].offers(), 2);
  const compare::state_aside aside = r.aside_of(r.states[0]);
  // Notes are sorted by type: the number 3 is found among the notes and the string "w" among the
  // texts. The assertion comes first because the result of find is dereferenced next.
  ASSERT_TRUE(aside.notes.find("depth"));
  EXPECT_EQ(*aside.notes.find("depth"), 3);
  ASSERT_TRUE(aside.texts.find("why"));
  EXPECT_EQ(*aside.texts.find("why"), "w");
  EXPECT_TRUE(r.states[0].has_notes());
  EXPECT_TRUE(r.states[0].has_texts());
  EXPECT_FALSE(r.states[0].late());
  EXPECT_STREQ(r.states[1].sent(), "default");
  EXPECT_TRUE(r.states[1].late());
  // The cause is the name of the key, "threw", not its message "no step".
  EXPECT_STREQ(r.states[1].cause(), "threw");
  EXPECT_FALSE(r.states[1].triples());
  EXPECT_FALSE(r.states[1].has_notes());

  // Opening the same path again empties it, and the temporary stream closes at the end of the
  // statement, so the text is on file before read_run opens it.
  std::ofstream(path) << R"({"transcript":"a.jsonl","states":[{"index":0,"step":[1,0]}],)"
                      << R"("per_state":[{"index":0,"offers":-1}]})" << "\n";
  auto bad = compare::read_run(path);
  ASSERT_TRUE(std::holds_alternative<compare::unreadable>(bad));
  // One negative count makes the whole run unreadable, and the reason names the file, the section
  // and the field.
  EXPECT_EQ(std::get<compare::unreadable>(bad).what,
            path + ": \"per_state\": \"offers\" is negative");
}

}  // namespace
