// A match's outcome as servers write it: the line read, missing and
// malformed kept apart from every score, the JSON form both ways, and many
// outcomes tallied.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "lib/outcome/outcome.h"
#include "lib/outcome/tally.h"
#include "tests/support/temp_path.h"

namespace {

using outcome::match_outcome;
using outcome::result;

// Lines are compared through their descriptions, so this pins parse_line and the wording of
// describe together. A malformed line keeps its reason and is quoted whole, and where one field is
// at fault its text is quoted too.
TEST(Outcome, EachLineIsReadOrSaidToBeMalformed) {
  // A score may carry a plus sign here, although command_line::decimal_number refuses "+2" in
  // numbers_test.cpp. In the last row the raw byte 0x1b must come out as the four printable
  // characters \x1b, both in the quoted field and in the quoted line, so that printing the message
  // can't send a terminal its escape sequence.
  const struct {
    const char* name;
    std::string line;
    std::string described;
  } rows[] = {
      {"a score", "outcome score=12", "score 12"},
      {"a score and a win", "outcome score=12.5 result=win", "score 12.5, win"},
      {"a result first, a line end", "outcome result=loss score=-3\r\n", "score -3, loss"},
      {"a draw, an exponent, tabs", "outcome\tscore=1e3\tresult=draw", "score 1000, draw"},
      {"a plus sign", "outcome score=+0.5", "score 0.5"},
      {"no score", "outcome result=win",
       "malformed outcome: no score in \"outcome result=win\""},
      {"nothing at all", "outcome", "malformed outcome: no score in \"outcome\""},
      {"a word for a score", "outcome score=lots",
       "malformed outcome: a score that is no decimal number (\"lots\") in \"outcome score=lots\""},
      {"nan", "outcome score=nan",
       "malformed outcome: a score that is no decimal number (\"nan\") in \"outcome score=nan\""},
      {"an empty score", "outcome score=",
       "malformed outcome: a score that is no decimal number (\"\") in \"outcome score=\""},
      {"a number too big", "outcome score=1e999",
       "malformed outcome: a score that is no decimal number (\"1e999\") in \"outcome score=1e999\""},
      {"two scores", "outcome score=1 score=2",
       "malformed outcome: two scores in \"outcome score=1 score=2\""},
      {"an unknown result", "outcome score=1 result=won",
       "malformed outcome: a result that is none of win, draw, loss (\"won\") in \"outcome score=1 result=won\""},
      {"an unknown field", "outcome score=1 bonus=2",
       "malformed outcome: an unknown field \"bonus\" in \"outcome score=1 bonus=2\""},
      {"a field without =", "outcome 12",
       "malformed outcome: a field without '=' (\"12\") in \"outcome 12\""},
      {"a control byte", "outcome score=1\x1b[2J",
       "malformed outcome: a score that is no decimal number (\"1\\x1b[2J\") in \"outcome score=1\\x1b[2J\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(outcome::describe(outcome::parse_line(r.line)), r.described);
  }
}

// The word must start the line and end as a word, so "outcomes" and a leading space are refused. A
// bare "outcome" still counts, so it is reported as malformed for want of a score and not passed
// over as if the server had written none.
TEST(Outcome, OnlyALineThatStartsWithTheWordIsAnOutcome) {
  EXPECT_TRUE(outcome::is_outcome_line("outcome score=1"));
  EXPECT_TRUE(outcome::is_outcome_line("outcome\n"));
  EXPECT_FALSE(outcome::is_outcome_line("outcomes score=1"));
  EXPECT_FALSE(outcome::is_outcome_line(" outcome score=1"));
  EXPECT_FALSE(outcome::is_outcome_line("the outcome score=1"));
  EXPECT_FALSE(outcome::is_outcome_line(""));
}

// Two outcome lines make the whole output malformed; neither the first nor the last wins, even
// when both could be read.
TEST(Outcome, AServersOutputHoldsOneOutcomeLine) {
  const struct {
    const char* name;
    std::string text;
    std::string described;
  } rows[] = {
      {"among other lines", "listening\nstep 30\noutcome score=30 result=win\nbye\n",
       "score 30, win"},
      {"without a last line end", "log\noutcome score=7", "score 7"},
      {"none", "listening\nbye\n", "no outcome: no outcome line"},
      {"nothing", "", "no outcome: no outcome line"},
      {"two", "outcome score=1\noutcome score=2\n",
       "malformed outcome: 2 outcome lines; a match has one"},
      {"one malformed", "outcome score=x\n",
       "malformed outcome: a score that is no decimal number (\"x\") in \"outcome score=x\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The second argument is the reason given when no line is an outcome; the rows that do hold
    // one show that it is not used there.
    EXPECT_EQ(outcome::describe(outcome::from_text(r.text, "no outcome line")), r.described);
  }
}

// No file, an empty file and a file without an outcome line are all missing, each with its own
// reason. A file past the size limit is malformed instead: 5000 bytes against a limit of 4096.
TEST(Outcome, AnOutcomeFileIsReadOrSaidToBeMissing) {
  const std::string path = temp_path("outcome_test.outcome");
  const struct {
    const char* name;
    // No value means that no file is written, while an empty string makes an empty file; the two
    // must give different reasons.
    std::optional<std::string> content;
    std::string described;
  } rows[] = {
      {"a line", "outcome score=4 result=draw\n", "score 4, draw"},
      {"no file", std::nullopt, "no outcome: the server wrote no outcome file"},
      {"an empty file", "", "no outcome: the server's outcome file is empty"},
      {"another line", "4 points\n", "no outcome: no outcome line in the server's outcome file"},
      {"too much", std::string(5000, 'x'), "malformed outcome: an outcome file of 4096 bytes or more"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // All rows share one path, so the file of the row before has to go first, or the "no file" row
    // would read it.
    std::remove(path.c_str());
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before read_file opens it.
    if (r.content) std::ofstream(path, std::ios::binary) << *r.content;
    EXPECT_EQ(outcome::describe(outcome::read_file(path)), r.described);
  }
  std::remove(path.c_str());
}

// The JSON is compared as text, so the order of the keys counts, and so does a whole score written
// as -1.0. An outcome without a result has no "result" key.
TEST(Outcome, TheJsonFormGoesBothWays) {
  const struct {
    const char* name;
    match_outcome o;
    std::string json;
  } rows[] = {
      {"a score", match_outcome::of(12.5), R"({"state":"scored","score":12.5})"},
      {"a loss", match_outcome::of(-1, result::loss),
       R"({"state":"scored","score":-1.0,"result":"loss"})"},
      {"missing", match_outcome::missing("the server wrote no outcome line"),
       R"({"state":"missing","reason":"the server wrote no outcome line"})"},
      {"malformed", match_outcome::malformed("two scores"),
       R"({"state":"malformed","reason":"two scores"})"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(outcome::to_json(r.o).dump(), r.json);
    // Reading starts from the expected text and not from what to_json gave, so the same mistake in
    // both directions can't cancel out.
    EXPECT_EQ(outcome::from_json(transcript::line::parse(r.json)), r.o);
  }
}

// A score held as the string "3" is refused and not converted, and an unknown result spoils the
// outcome even when its score is good.
TEST(Outcome, JsonThatIsNoOutcomeIsMalformedNeverZero) {
  const struct {
    const char* json;
    std::string described;
  } rows[] = {
      {R"(12)", "malformed outcome: no outcome object (with a \"state\")"},
      {R"({"score":3})", "malformed outcome: no outcome object (with a \"state\")"},
      {R"({"state":"scored"})", "malformed outcome: a scored outcome without a number for its score"},
      {R"({"state":"scored","score":"3"})",
       "malformed outcome: a scored outcome without a number for its score"},
      {R"({"state":"scored","score":3,"result":"won"})",
       "malformed outcome: a result that is none of win, draw, loss"},
      {R"({"state":"great"})", "malformed outcome: an outcome of state \"great\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    EXPECT_EQ(outcome::describe(outcome::from_json(transcript::line::parse(r.json))), r.described);
  }
}

// The ending .jsonl is replaced, and a name without it just gets the new ending. A name that is
// nothing but ".jsonl" is kept whole, since cutting it would leave no name in front.
TEST(Outcome, TheFileBesideARecordingIsNamedForIt) {
  EXPECT_EQ(outcome::beside_recording("runs/seed-5.jsonl"), "runs/seed-5.outcome.json");
  EXPECT_EQ(outcome::beside_recording("own"), "own.outcome.json");
  EXPECT_EQ(outcome::beside_recording(".jsonl"), ".jsonl.outcome.json");
  const std::string recording = temp_path("outcome_beside.jsonl");
  // A file left from an earlier run would make the next check fail. The recording itself is never
  // created, as only its name is needed.
  std::remove(outcome::beside_recording(recording).c_str());
  EXPECT_FALSE(outcome::read_beside(recording).has_value());
  std::string why;
  ASSERT_TRUE(outcome::write_beside(recording, match_outcome::of(3, result::win), why)) << why;
  EXPECT_EQ(outcome::read_beside(recording), match_outcome::of(3, result::win));
  std::remove(outcome::beside_recording(recording).c_str());
}

TEST(Outcome, ATallyCountsTheMissingAndMalformedApart) {
  // The four scores 10, 2, 6 and 4 sum to 22, so the mean is 22 / 4 = 5.5 and the median is
  // halfway between 4 and 6, which is 5. The score of 4 carries no result, so wins, draws and
  // losses add up to 3 and not to 4.
  outcome::tally t = outcome::tally_of({
      match_outcome::of(10, result::win), match_outcome::of(2, result::loss),
      match_outcome::of(6, result::draw), match_outcome::of(4),
      match_outcome::missing("none"), match_outcome::malformed("bad"),
  });
  EXPECT_EQ(outcome::tally_line(t),
            "outcome: 4 of 6 matches scored, sum 22, mean 5.5, min 2, median 5, max 10; "
            "1 win, 1 draw, 1 loss; 1 missing, 1 malformed");
  EXPECT_EQ(outcome::tally_json(t).dump(),
            R"({"matches":6,"scored":4,"missing":1,"malformed":1,"sum":22.0,"mean":5.5,)"
            R"("min":2.0,"median":5.0,"max":10.0,"wins":1,"draws":1,"losses":1})");
  // With nothing scored there is no sum or mean to give: the line leaves the figures out and the
  // JSON has null for them, so that no reader takes them for a score of 0. The counts stay
  // numbers.
  outcome::tally none = outcome::tally_of({match_outcome::missing("none")});
  EXPECT_EQ(outcome::tally_line(none), "outcome: 0 of 1 match scored; 1 missing, 0 malformed");
  EXPECT_FALSE(none.any_reported());
  EXPECT_EQ(outcome::tally_json(none).dump(),
            R"({"matches":1,"scored":0,"missing":1,"malformed":0,"sum":null,"mean":null,)"
            R"("min":null,"median":null,"max":null,"wins":0,"draws":0,"losses":0})");
}

}  // namespace
