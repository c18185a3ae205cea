// The transcript reader against transcripts the writer's helpers made:
// everything read back, a fault's broken state kept out of the states, and
// every kind of damage named with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <optional>

#include "lib/transcript/stream.h"
#include "tests/support/temp_path.h"
#include "tests/support/transcripts.h"

namespace {

using namespace test_transcripts;

transcript::match read_good(const std::string& text) {
  auto read = transcript::read_text(text, "t.jsonl");
  if (auto* e = std::get_if<transcript::read_error>(&read))
    ADD_FAILURE() << transcript::describe(*e);
  return std::holds_alternative<transcript::match>(read) ? std::get<transcript::match>(read)
                                                         : transcript::match{};
}

TEST(Transcript, ReadsBackEveryFieldTheWriterWrote) {
  transcript::match m = read_good(text_of(good_lines()));
  EXPECT_EQ(m.source, "sparring-server");
  EXPECT_EQ(m.header["seed"], 7);
  EXPECT_EQ(m.lines.size(), 10u);
  EXPECT_EQ(m.grids_extra, 9);
  EXPECT_EQ(m.grid_a[15][16], 1516);
  EXPECT_EQ(m.grid_b[16][15], -1615);

  ASSERT_EQ(m.states.size(), 2u);
  const transcript::state_record& first = m.states[0];
  EXPECT_EQ(first.index, 0);
  EXPECT_DOUBLE_EQ(first.ms, 20.864);
  EXPECT_EQ(first.extra, 245);
  EXPECT_EQ(first.primary_record, (record_data{3, 12, 7, 3, 11}));
  EXPECT_EQ(first.secondary_records[2], (record_data{11, 12, 13, 14, 15}));
  EXPECT_EQ(first.pairs[3], (std::array<std::int32_t, 2>{14, 15}));
  EXPECT_EQ(first.triples, (triples_data{{47, 764, -815}, {1, 2, 3}}));
  EXPECT_EQ(m.states[1].index, 1);
  EXPECT_TRUE(m.states[1].triples.empty());

  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_EQ(m.steps[0].index, 0);
  EXPECT_EQ(m.steps[0].step, (step_pair{2, 1}));
  EXPECT_EQ(m.steps[0].latency_ms, 40.413);
  EXPECT_FALSE(m.steps[0].decision_ms || m.steps[0].late);
  EXPECT_EQ(m.steps[1].step, (step_pair{4, 0}));
  EXPECT_FALSE(m.steps[1].latency_ms);
}

TEST(Transcript, ReadsARecordingsTimesAndLateFlags) {
  std::vector<transcript::line> lines = good_lines();
  lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
  lines[5].erase("latency_ms");
  lines[5]["decision_ms"] = 3.25;
  lines[5]["late"] = false;
  lines[7]["late"] = true;
  transcript::match m = read_good(text_of(lines));
  EXPECT_EQ(m.source, "recorder");
  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_EQ(m.steps[0].decision_ms, 3.25);
  EXPECT_EQ(m.steps[0].late, false);
  EXPECT_FALSE(m.steps[1].decision_ms);
  EXPECT_EQ(m.steps[1].late, true);
}

// A recording writes a late step's line at once and its decision's time in
// a line of its own when it comes (null when the recording ended first),
// and may end with a line saying it let the rest of the match go.
TEST(Transcript, TakesALateDecisionIntoItsStepAndADroppedLineAsRead) {
  struct row {
    const char* name;
    std::optional<double> decision_ms;
  } rows[] = {{"a decision that ended", 85.5}, {"an unfinished decision", std::nullopt}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<transcript::line> lines = good_lines();
    lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
    lines[7]["late"] = true;
    lines.insert(lines.begin() + 9, transcript::decision_line(120.25, 1, r.decision_ms));
    lines.push_back(transcript::dropped_line(130.5, 12, 4096));
    transcript::match m = read_good(text_of(lines));
    ASSERT_EQ(m.steps.size(), 2u);
    EXPECT_EQ(m.steps[1].decision_ms, r.decision_ms);
    EXPECT_EQ(m.lines.size(), 12u);
  }
}

// A late step's line holds its timeline up to the step's send; what came
// after (the return, the CPU time, the cause) its decision line adds.
TEST(Transcript, TakesADecisionsTimesAndCauseIntoItsStep) {
  std::vector<transcript::line> lines = good_lines();
  lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
  transcript::line& step = lines[7];
  step["late"] = true;
  step["state_ms"] = 61.364;
  step["worker_ms"] = 61.45;
  step["began_ms"] = 61.5;
  step["deadline_ms"] = 101.45;
  step["looked_ms"] = 101.46;
  step["sent_ms"] = 101.698;
  transcript::line decided = transcript::decision_line(141.6, 1, 80.0);
  decided["returned_ms"] = 141.5;
  decided["cpu_ms"] = 79.875;
  decided["cause"] = "overran";
  lines.insert(lines.begin() + 9, decided);
  transcript::match m = read_good(text_of(lines));
  ASSERT_EQ(m.steps.size(), 2u);
  const transcript::step_times& t = m.steps[1].times;
  EXPECT_EQ(t.state_ms, 61.364);
  EXPECT_EQ(t.worker_ms, 61.45);
  EXPECT_EQ(t.began_ms, 61.5);
  EXPECT_EQ(t.returned_ms, 141.5);
  EXPECT_EQ(t.cpu_ms, 79.875);
  EXPECT_EQ(t.deadline_ms, 101.45);
  EXPECT_EQ(t.looked_ms, 101.46);
  EXPECT_EQ(t.sent_ms, 101.698);
  EXPECT_EQ(m.steps[1].decision_ms, 80.0);
  EXPECT_EQ(m.steps[1].cause, "overran");
  EXPECT_FALSE(m.steps[0].cause);
}

// Such a line belongs to a late step that has no time yet, and says how much
// it let go.
TEST(Transcript, RefusesADecisionNoLateStepAwaits) {
  struct row {
    const char* name;
    std::int64_t index;
    bool late;
    const char* what;
  } rows[] = {
      {"a step in time", 1, false,
       "t.jsonl:10: a decision for state 1, but no late or offered step awaits its time"},
      {"a state with no step", 2, true,
       "t.jsonl:10: a decision for state 2, but no late or offered step awaits its time"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<transcript::line> lines = good_lines();
    lines[7]["late"] = r.late;
    lines.insert(lines.begin() + 9, transcript::decision_line(120.25, r.index, 85.5));
    auto read = transcript::read_text(text_of(lines), "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
    EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)), r.what);
  }
  std::vector<transcript::line> lines = good_lines();
  lines.push_back(transcript::dropped_line(130.5, -1, 0));
  auto read = transcript::read_text(text_of(lines), "t.jsonl");
  ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
  EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)),
            "t.jsonl:11: \"notes\" is not a count");
}

// A fault mode's state (cut short, or with a count it does not back) owes no
// step: it stays in the lines, out of the states.
TEST(Transcript, AStateThatDidNotArriveWholeIsNoState) {
  struct row {
    const char* name;
    std::int32_t count;
    int bytes;
  };
  const row rows[] = {
      {"cut short", 0, 62},
      {"a negative count", -1, 124},
      {"a count of 2147483647 with no entries", 2147483647, 124},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<transcript::line> lines = good_lines();
    lines[6]["count"] = r.count;
    lines[6]["bytes"] = r.bytes;
    lines.erase(lines.begin() + 7, lines.end());
    lines.push_back(transcript::close_line(70, transcript::FROM_SERVER));
    transcript::match m = read_good(text_of(lines));
    EXPECT_EQ(m.states.size(), 1u);
    EXPECT_EQ(m.steps.size(), 1u);
    EXPECT_EQ(m.lines.size(), 8u);
  }
}

// The first fault a stream meets, described; with `lean`, a stream that
// keeps the triples in the records alone.
std::string first_fault(const std::string& text, bool lean) {
  transcript::stream in(text, "t.jsonl");
  if (lean) in.triples_in_records_only();
  transcript::entry e;
  while (in.next(e)) {
  }
  return in.error() ? transcript::describe(*in.error()) : "(no fault)";
}

TEST(Transcript, NamesTheLineAndWhatIsWrongWithIt) {
  for (const broken_transcript& b : broken_transcripts()) {
    SCOPED_TRACE(b.name);
    std::string text = b.text(), said = "t.jsonl:" + std::to_string(b.line) + ": " + b.what;
    auto read = transcript::read_text(text, "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
    EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)), said);
    EXPECT_EQ(first_fault(text, true), said) << "with the triples in the records only";
  }
}

// Taken out of their lines as they are parsed, a state's triples are all in
// its record, in order, and whatever is no triple is named as the whole
// read names it.
TEST(Transcript, TriplesInTheRecordsOnlyAreTheSameTriples) {
  const std::string text = text_of(good_lines());
  transcript::stream in(text, "t.jsonl");
  in.triples_in_records_only();
  transcript::entry e;
  std::vector<triples_data> triples;
  while (in.next(e))
    if (e.kind == transcript::line_kind::state) {
      triples.push_back(e.state.triples);
      EXPECT_EQ(e.line["triples"], nlohmann::json::array());
    }
  EXPECT_EQ(triples, (std::vector<triples_data>{{{47, 764, -815}, {1, 2, 3}}, {}}));
  const struct {
    const char* triples;
    const char* said;
  } rows[] = {
      {R"([[1,2,3],7])", "triple 1 is not 3 integers"},
      {R"([[1,2,3],[4,5,6],{"a":[1]}])", "triple 2 is not 3 integers"},
      {R"([[1,2],[1,2,3]])", "triple 0 is not 3 integers"},
      {R"([[1,2,3],[[1],2,3]])", "triple 1 is not 3 integers"},
      {R"({"a":[1,2,3]})", "\"triples\" is not a list"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.triples);
    std::string broken = text;
    std::size_t at = broken.find("\"triples\":") + 10;
    broken.replace(at, broken.find(",\"bytes\"", at) - at, r.triples);
    for (bool lean : {false, true})
      EXPECT_EQ(first_fault(broken, lean), std::string("t.jsonl:5: ") + r.said) << lean;
  }
}

TEST(Transcript, AFileThatCannotBeReadIsNamed) {
  const std::string directory = testing::TempDir();
  const struct {
    std::string path, said;
  } rows[] = {
      {"no/such/transcript.jsonl", "no/such/transcript.jsonl: cannot read: No such file or directory"},
      {directory, directory + ": cannot read: Is a directory"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    auto read = transcript::read_file(r.path);
    ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
    EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)), r.said);
  }
}

// A recording stopped by a full disk or a kill ends inside its last line:
// every line before it is used, and the reader says which line it left out.
TEST(Transcript, ALastLineCutShortIsLeftOutAndNamed) {
  const std::string whole = text_of(good_lines());
  const std::size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
  const std::size_t state_1 = whole.find("\"index\":1");
  const struct {
    const char* name;
    std::size_t length;  // of the text kept
    int cut_line;
    std::size_t lines, states, steps;
  } rows[] = {
      {"one byte of the last line", last_line + 1, 10, 9, 2, 2},
      {"all but its closing brace", whole.size() - 2, 10, 9, 2, 2},
      {"inside a string", whole.find("agent", last_line) + 2, 10, 9, 2, 2},
      {"inside a state, which then owes no step", state_1 + 5, 7, 6, 1, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    transcript::match m = read_good(whole.substr(0, r.length));
    ASSERT_TRUE(m.cut);
    EXPECT_EQ(transcript::describe(*m.cut), "t.jsonl:" + std::to_string(r.cut_line) +
                                                ": cut short; the lines before it are used");
    EXPECT_EQ(m.lines.size(), r.lines);
    EXPECT_EQ(m.states.size(), r.states);
    EXPECT_EQ(m.steps.size(), r.steps);
  }
  transcript::match unended = read_good(whole.substr(0, whole.size() - 1));
  EXPECT_FALSE(unended.cut) << "a last line whole but for its line end is whole";
  EXPECT_EQ(unended.lines.size(), 10u);
}

// The stream gives each line as it comes, with its number and kind and what
// it holds; read from a file, it gives the same as from text.
TEST(Transcript, TheStreamGivesOneLineAtATime) {
  using kind = transcript::line_kind;
  const std::string text = text_of(good_lines());
  std::string path = temp_path("stream.jsonl");
  std::ofstream(path, std::ios::binary) << text.substr(0, text.size() - 5);
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from a file" : "from text");
    std::unique_ptr<transcript::stream> in =
        from_file ? std::make_unique<transcript::stream>(path)
                  : std::make_unique<transcript::stream>(
                        std::string_view(text).substr(0, text.size() - 5), path);
    std::vector<kind> kinds;
    transcript::entry e;
    while (in->next(e)) {
      EXPECT_EQ(e.number, int(kinds.size()) + 1);
      kinds.push_back(e.kind);
      if (e.kind == kind::grids) { EXPECT_EQ(e.grids.grid_b[16][15], -1615); }
      if (e.kind == kind::state && e.state.index == 0) { EXPECT_EQ(e.state.triples.size(), 2u); }
      if (e.kind == kind::step && e.step.index == 1) { EXPECT_EQ(e.step.step, (step_pair{4, 0})); }
    }
    EXPECT_FALSE(in->error());
    EXPECT_EQ(kinds, (std::vector<kind>{kind::header, kind::other, kind::grids, kind::other,
                                        kind::state, kind::step, kind::state, kind::step,
                                        kind::other}));
    ASSERT_TRUE(in->cut());
    EXPECT_EQ(transcript::describe(*in->cut()),
              path + ":10: cut short; the lines before it are used");
    EXPECT_FALSE(in->next(e)) << "the end stays the end";
  }
  std::remove(path.c_str());
}

// A line is refused once it is longer than the 64 MiB a line may hold, with
// its number, before more of it is read: within a file or as its last line,
// with no line end. A line of that length exactly is judged as any other.
TEST(Transcript, ALineLongerThanTheBoundIsRefusedWithItsNumber) {
  const std::size_t bound = std::size_t(64) << 20;
  const std::vector<transcript::line> good = good_lines();
  std::string head;
  for (std::size_t i = 0; i < 4; ++i) head += transcript::line_text(good[i]) + "\n";
  const struct {
    const char* name;
    std::size_t length;  // of line 5, a string padded with spaces
    bool ended;
    std::string said;
  } rows[] = {
      {"one byte too long", bound + 1, true, "5: longer than the 64 MiB a line may hold"},
      {"too long and cut short", bound + 1, false, "5: longer than the 64 MiB a line may hold"},
      {"as long as a line may be", bound, true, "5: \"ms\" is not a number"},
  };
  const std::string path = temp_path("long_line.jsonl");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string line = R"({"ms":"x"})";
    line.insert(1, r.length - line.size(), ' ');
    std::string text = head + line + (r.ended ? "\n" : "") + "{}\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    for (bool from_file : {false, true}) {
      SCOPED_TRACE(from_file ? "from a file" : "from text");
      auto read = from_file ? transcript::read_file(path) : transcript::read_text(text, path);
      ASSERT_TRUE(std::holds_alternative<transcript::read_error>(read));
      EXPECT_EQ(transcript::describe(std::get<transcript::read_error>(read)), path + ":" + r.said);
    }
  }
  std::remove(path.c_str());
}

// A recording gives a late step's decision time in a line of its own, after
// the step's: the stream gives it as a line of its kind, and the whole read
// takes it into its step.
TEST(Transcript, TheStreamGivesALateStepsDecisionLineAsItsOwn) {
  std::vector<transcript::line> lines = good_lines();
  lines[0] = transcript::match_line("recorder", {{"player", "agent"}});
  lines[7]["late"] = true;
  std::string text = text_of(lines) +
                     R"({"ms":120.25,"from":"agent","type":"decision","index":1,"decision_ms":85.5})"
                     "\n";
  transcript::stream in(text, "t.jsonl");
  transcript::entry e;
  std::vector<transcript::line_kind> kinds;
  while (in.next(e)) kinds.push_back(e.kind);
  EXPECT_FALSE(in.error());
  ASSERT_EQ(kinds.size(), 11u);
  EXPECT_EQ(kinds.back(), transcript::line_kind::decision);
  EXPECT_EQ(e.step.index, 1);
  EXPECT_EQ(e.step.decision_ms, 85.5);
  transcript::match m = read_good(text);
  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_EQ(m.steps[1].decision_ms, 85.5);
}

// Recordings written before the account had one spelling said a throw with
// "cause": "threw" and "message", late or not; this version writes
// "threw", and a cause on a late step only. Both read into the same
// accounts: a step that offered in time and threw afterwards, and a late
// step whose player threw.
TEST(Transcript, ARecordingOfThePreviousVersionReadsIntoTheSameAccounts) {
  std::vector<transcript::line> head = good_lines();
  head[0] = transcript::match_line("recorder", {{"player", "agent"}});
  auto text_with = [&](const std::vector<std::string>& steps) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += head[std::size_t(i)].dump() + "\n";  // to state 0
    text += steps[0] + "\n" + steps[1] + "\n" + head[6].dump() + "\n" + steps[2] + "\n";
    return text + head[8].dump() + "\n";
  };
  const std::string before = text_with({
      R"({"ms":61.277,"from":"agent","type":"step","index":0,"step":[2,1],"late":false,"sent":"offer","state_ms":20.864,"worker_ms":20.9,"began_ms":20.95,"deadline_ms":60.9,"looked_ms":60.91,"sent_ms":61.277})",
      R"({"ms":70.5,"from":"agent","type":"decision","index":0,"decision_ms":49.5,"returned_ms":70.45,"cpu_ms":49.0,"offers":2,"notes":{"depth":3.0},"cause":"threw","message":"out of moves"})",
      R"({"ms":101.698,"from":"agent","type":"step","index":1,"step":[4,0],"decision_ms":3.318,"late":true,"sent":"default","state_ms":61.364,"worker_ms":61.4,"began_ms":61.41,"returned_ms":64.728,"cpu_ms":3.3,"deadline_ms":101.4,"looked_ms":101.45,"sent_ms":101.698,"cause":"threw","offers":0,"message":"no step"})",
  });
  // The same match as this version's writer spells it.
  transcript::step_account offered, decided, thrown;
  offered.late = false;
  offered.sent = "offer";
  offered.times = {20.864, 20.9, 20.95, std::nullopt, std::nullopt, 60.9, 60.91, 61.277};
  decided.decision_ms = 49.5;
  decided.offers = 2;
  decided.notes = {{"depth", 3.0}};
  decided.threw = "out of moves";
  decided.times.returned_ms = 70.45;
  decided.times.cpu_ms = 49.0;
  thrown.decision_ms = 3.318;
  thrown.late = true;
  thrown.sent = "default";
  thrown.offers = 0;
  thrown.threw = "no step";
  thrown.times = {61.364, 61.4, 61.41, 64.728, 3.3, 101.4, 101.45, 101.698};
  thrown.cause = "threw";
  auto written = [](transcript::line l, const transcript::step_account& a) {
    transcript::put_account(l, a);
    return l.dump();
  };
  const std::string now = text_with({
      written(transcript::step_line(61.277, 0, {2, 1}), offered),
      written(transcript::decision_line(70.5, 0, 49.5), decided),
      written(transcript::step_line(101.698, 1, {4, 0}), thrown),
  });
  EXPECT_NE(now.find(R"("threw":"no step","state_ms")"), std::string::npos) << now;
  EXPECT_EQ(now.find("message"), std::string::npos) << now;

  transcript::match old_match = read_good(before), new_match = read_good(now);
  ASSERT_EQ(old_match.steps.size(), 2u);
  ASSERT_EQ(new_match.steps.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(transcript::account_json(old_match.steps[i]),
              transcript::account_json(new_match.steps[i]));
  }
  const transcript::step_record& first = old_match.steps[0];
  EXPECT_EQ(first.threw, "out of moves");
  EXPECT_FALSE(first.cause) << "a step in time has no cause";
  EXPECT_EQ(first.offers, 2);
  EXPECT_EQ(first.times.returned_ms, 70.45);
  EXPECT_EQ(old_match.steps[1].threw, "no step");
  EXPECT_EQ(old_match.steps[1].cause, "threw");
}

// A player's notes as the account holds them: numbers (null for none
// finite) and texts, which hold 200 bytes a step together, cut at a whole
// UTF-8 character and counted; a name noted again gives its text's bytes
// back; a name past the sixteenth is counted only.
TEST(Transcript, NotesIntoTheAccountKeepTheirBoundsAndSayWhatTheyCut) {
  using nlohmann::json;
  const std::string a150(150, 'a'), a199(199, 'a'), b150(150, 'b');
  const struct {
    const char* name;
    std::function<void(step_notes&)> noted;
    json notes;
    std::optional<int> cut, dropped;
  } rows[] = {
      {"a number and a text", [](step_notes& n) { n.add("depth", 9); n.add("why", "pruned"); },
       {{"depth", 9.0}, {"why", "pruned"}}, std::nullopt, std::nullopt},
      {"no finite number", [](step_notes& n) { n.add("x", std::nan("")); }, {{"x", nullptr}},
       std::nullopt, std::nullopt},
      {"texts past 200 bytes", [&](step_notes& n) { n.add("a", a150); n.add("b", std::string(80, 'b')); },
       {{"a", a150}, {"b", std::string(50, 'b')}}, 30, std::nullopt},
      {"a cut inside a character", [&](step_notes& n) { n.add("a", a199); n.add("b", "\xc3\xa9"); },
       {{"a", a199}, {"b", ""}}, 2, std::nullopt},
      {"a text noted again gives its bytes back", [&](step_notes& n) {
         n.add("a", a150);
         n.add("a", "short");
         n.add("b", b150);
       }, {{"a", "short"}, {"b", b150}}, std::nullopt, std::nullopt},
      {"seventeen names", [](step_notes& n) {
         for (int i = 0; i < 17; ++i) n.add("n" + std::to_string(i), "t");
       }, json(), std::nullopt, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    step_notes notes;
    r.noted(notes);
    transcript::step_account a;
    transcript::take_notes(a, notes);
    if (!r.notes.is_null()) {
      EXPECT_EQ(a.notes, r.notes);
    }
    EXPECT_EQ(a.note_bytes_cut, r.cut);
    EXPECT_EQ(a.notes_dropped, r.dropped);
  }
}

// Names come from the system as bytes, and JSON holds text: a byte that is
// not UTF-8 is written as U+FFFD, the rest as it is, never an exception.
TEST(Transcript, ANameThatIsNotUtf8IsWrittenMadeValid) {
  const struct {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"a stray byte", "bad\xff.jsonl", "bad\xef\xbf\xbd.jsonl"},
      {"a character cut short", "caf\xc3", "caf\xef\xbf\xbd"},
      {"valid UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(transcript::line_text(transcript::line{{"player", r.in}}), "{\"player\":\"" + r.out + "\"}");
  }
}

}  // namespace
