// The player's view beyond its values, through the real agent, recorder and
// replay built around a player that does what each state tells it to: an
// answer offered early goes out at the deadline, an offer after it lands
// nowhere, a player that throws costs only its own step, and notes reach
// the recording, the replay's figures and the report's page.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "lib/match_report/page_data.h"
#include "lib/transcript/read.h"
#include "tests/e2e/harness.h"
#include "tests/support/api_match.h"
#include "tests/support/protocol_bytes.h"
#include "tests/support/temp_path.h"

namespace {

using namespace e2e;
using namespace test_bytes;
using namespace api_match;

// What one run left behind. An agent that never connects leaves steps empty, which the tests'
// comparisons then report.
struct played {
  std::vector<std::string> steps;  // as the server received them, one per state
  std::string printed;
  int status = -1;
};

// Plays `states` to the program, one after each step, then ends the exchange.
played play(const std::string& binary, const std::vector<std::string>& states,
            std::vector<std::string> args = {}, output_to where = output_to::pipe) {
  // Made before the program that connects to it is started, and destroyed after it, since locals
  // go in reverse order.
  scripted_server server;
  child_process agent(binary, std::move(args), where);
  played out;
  if (server.accept_agent()) {
    EXPECT_EQ(server.read(HELLO.size()), HELLO);
    server.send(grid_message());
    EXPECT_EQ(server.read(ACK.size()), ACK);
    for (const std::string& s : states) {
      server.send(s);
      // The step is read before the next state goes out, so entry i answers states[i]. Whatever
      // came is kept unjudged, for the tests to compare.
      out.steps.push_back(server.read(size::STEP));
    }
    server.send(end_message());
    // Nothing may follow the last step: a second answer to a state, say from an offer that came
    // late, would show up here.
    EXPECT_EQ(server.read_until_close(), "");
  }
  // The agent is waited for even when it never connected, and its output is taken after the exit
  // so that its last lines count.
  out.status = agent.wait();
  out.printed = agent.output();
  return out;
}

// An empty text stays empty however often it is repeated, which is what the row that prints no
// timeout expects.
std::string times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(PlayerApi, AnOfferGoesOutAtTheDeadlineAndOnlyAPlayerThatOfferedNothingIsLate) {
  struct row {
    const char* what;
    std::string state;
    std::string step;
    std::string printed;
  };
  // Both states name the step (2, 1), so the (4, 0) of the second row can only be the default sent
  // for want of an answer.
  const row rows[] = {
      {"offers at once, then sleeps past", state(OFFER_THEN_SLEEP, 60, 2, 1), step(2, 1), ""},
      {"offers nothing and sleeps past", state(ANSWER, 60, 2, 1), step(4, 0), "timeout\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Three times over, so that a step or a timeout line left behind by one state would show in
    // the next.
    played p = play(API_AGENT_BINARY, {r.state, r.state, r.state});
    EXPECT_EQ(p.steps, std::vector<std::string>(3, r.step));
    EXPECT_EQ(p.printed, times(3, r.printed));
    EXPECT_EQ(p.status, 0);
  }
}

// The first worker offers 20 ms into the second step's decision, which
// itself answers nothing in time: were the late offer stored, the second
// step would carry it.
TEST(PlayerApi, AnOfferAfterTheDeadlineStoresNothing) {
  played p = play(API_AGENT_BINARY, {state(SLEEP_THEN_OFFER, 60, 3, 1), state(ANSWER, 80, 2, 0),
                                     state(ANSWER, 0, 1, 1)});
  // Each state names a different step, so a wrong one tells its origin: (3, 1) in second place is
  // the first state's late offer, (2, 0) in third place the second state's late answer.
  EXPECT_EQ(p.steps, (std::vector<std::string>{step(4, 0), step(4, 0), step(1, 1)}));
  EXPECT_EQ(p.printed, "timeout\ntimeout\n");
  EXPECT_EQ(p.status, 0);
}

// One throw of each kind, at indices 1 and 3, each between states that are answered, so that harm
// to a neighbour would show. The tests count on these indices.
const std::vector<std::string>& throwing_states() {
  static const std::vector<std::string> states = {
      state(ANSWER, 0, 1, 0), state(THROW_STANDARD, 0, 2, 1), state(ANSWER, 0, 3, 1),
      state(THROW_OTHER, 0, 2, 0), state(ANSWER, 0, 0, 1)};
  return states;
}

TEST(PlayerApi, AThrowingPlayerCostsOnlyItsOwnSteps) {
  // States 1 and 3 name (2, 1) and (2, 0), but the throw comes first and the default (4, 0) goes
  // out.
  const std::vector<std::string> answered = {step(1, 0), step(4, 0), step(3, 1), step(4, 0),
                                             step(0, 1)};
  played p = play(API_AGENT_BINARY, throwing_states());
  EXPECT_EQ(p.steps, answered);
  EXPECT_EQ(p.printed, "timeout\ntimeout\n") << "standard output is the agent's own";
  EXPECT_EQ(p.status, 0);

  // The first run left standard error out, to show that the messages stay off standard output;
  // this one takes both streams to find them.
  played both = play(API_AGENT_BINARY, throwing_states(), {}, output_to::pipe_with_errors);
  EXPECT_EQ(both.steps, answered);
  // The worker's line and the loop's come in either order.
  for (const char* line : {"choose_step threw on state 1: no step for state 1\n",
                           "choose_step threw on state 3: unknown exception\n"})
    EXPECT_NE(both.printed.find(line), std::string::npos) << line << both.printed;
  // As the order is open, the length stands in for an exact comparison: two timeout lines and two
  // messages, with no room for a message printed twice.
  EXPECT_EQ(both.printed.size(), std::string("timeout\ntimeout\n").size() +
                                     std::string("choose_step threw on state 1: no step for "
                                                 "state 1\nchoose_step threw on state 3: "
                                                 "unknown exception\n").size());
}

// ASSERT needs a function that returns void, so a failure is added and an empty match returned;
// the caller's check of the number of steps then stops the test.
transcript::match read_match(const std::string& path) {
  auto read = transcript::read_file(path);
  if (auto* e = std::get_if<transcript::read_error>(&read)) {
    ADD_FAILURE() << transcript::describe(*e);
    return {};
  }
  return std::get<transcript::match>(read);
}

// Compared as a whole object, so a note too many fails as well. The integer index equals the 1.0 a
// file may hold, because the JSON library compares numbers by value.
nlohmann::json expected_notes(int index) {
  return {{"index", index}, {"constant", CONSTANT_NOTE}};
}

// Offers, throws and notes, recorded and then replayed.
TEST(PlayerApi, TheRecordingAndTheReplayTellOffersThrowsAndNotes) {
  std::vector<std::string> states = throwing_states();
  states.push_back(state(OFFER_THEN_SLEEP, 60, 2, 1));  // 5
  states.push_back(state(MANY_NOTES, 0, 1, 1));         // 6
  states.push_back(state(TEXT_NOTES, 0, 2, 1));         // 7
  std::string recording = temp_path("api_recording.jsonl");
  played p = play(API_RECORDER_BINARY, states, {recording});
  ASSERT_EQ(p.status, 0);
  transcript::match m = read_match(recording);
  ASSERT_EQ(m.steps.size(), states.size());
  for (const transcript::step_record& s : m.steps) {
    SCOPED_TRACE(s.index);
    bool threw = s.index == 1 || s.index == 3;
    EXPECT_EQ(s.late, threw);
    EXPECT_EQ(s.sent, threw ? "default" : s.index == 5 ? "offer" : "return");
    EXPECT_EQ(s.offers, s.index == 5 ? 1 : 0);
    if (s.index == 6) {
      EXPECT_EQ(s.notes.size(), 16u) << "the first 16 names are kept";
      EXPECT_EQ(s.notes["n13"], 13);
      EXPECT_EQ(s.notes_dropped, 4);
    } else if (s.index == 7) {
      EXPECT_EQ(s.notes["why"], WHY_TEXT);
      EXPECT_EQ(s.notes["long"], std::string(200 - 21, 'x')) << "the rest of the 200 bytes";
      EXPECT_EQ(s.note_bytes_cut, LONG_TEXT_BYTES - (200 - 21));
    } else {
      EXPECT_EQ(s.notes, expected_notes(s.index));
      EXPECT_FALSE(s.notes_dropped) << "none was dropped";
    }
  }
  EXPECT_EQ(m.steps[1].threw, "no step for state 1");
  EXPECT_EQ(m.steps[3].threw, "unknown exception");
  EXPECT_FALSE(m.steps[0].threw);

  nlohmann::json page = match_report::page_data(m, {});
  const nlohmann::json& columns = page["step_columns"];
  const std::size_t player_at =
      std::size_t(std::find(columns.begin(), columns.end(), "player") - columns.begin());
  auto player = [&](int i) { return page["steps"][std::size_t(i)].at(player_at); };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(player(i)["notes"], expected_notes(i)) << i;
  EXPECT_EQ(player(6)["notes_dropped"], 4);
  EXPECT_EQ(player(3)["threw"], "unknown exception");
  EXPECT_EQ(player(5)["sent"], "offer");
  EXPECT_EQ(player(7)["notes"]["why"], WHY_TEXT);
  EXPECT_EQ(player(7)["note_bytes_cut"], 71);
  EXPECT_EQ(page["note_names"].size(), 2u + 14u) << "each name once, for the menu";

  std::string figures = temp_path("api_replay.json");
  std::string report = temp_path("api_replay.html");
  child_process replay(API_REPLAY_BINARY, {recording, "--json", figures, "--report", report});
  EXPECT_EQ(replay.wait(), 1) << "states threw";
  std::string summary = replay.output();
  EXPECT_NE(summary.find("  threw            2 (states 1, 3)\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("result: 2 states threw\n"), std::string::npos) << summary;
  std::ifstream in(figures);
  nlohmann::json f = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(f["threw"], nlohmann::json({1, 3}));
  EXPECT_EQ(f["sent_offers"], 1);
  EXPECT_EQ(f["over_deadline"], 0) << "the offer was in time";
  ASSERT_EQ(f["per_state"].size(), states.size());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f["per_state"][i]["notes"], expected_notes(i)) << i;
  EXPECT_EQ(f["per_state"][6]["notes_dropped"], 4);
  EXPECT_EQ(f["per_state"][5]["sent"], "offer");
  EXPECT_EQ(f["per_state"][1]["threw"], "no step for state 1");
  EXPECT_EQ(f["per_state"][7]["notes"]["why"], WHY_TEXT);
  EXPECT_EQ(f["per_state"][7]["note_bytes_cut"], 71);
  // The replay's page shows what the replay saw, in the recording's names.
  std::ifstream page_file(report);
  std::string html((std::istreambuf_iterator<char>(page_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("{\"notes\":{\"constant\":0.75,\"index\":1.0},"
                      "\"offers\":0,\"sent\":\"default\",\"threw\":\"no step for state 1\"}"),
            std::string::npos);

  // --states tells each state it plays, its notes with it, each number as
  // the shortest text that reads back as it (the note 7.0 as 7).
  child_process one(API_REPLAY_BINARY, {recording, "--states", "7"});
  EXPECT_EQ(one.wait(), 0);
  std::string told = one.output();
  EXPECT_NE(told.find("\n  each state       7: (2, 1) return, "), std::string::npos) << told;
  EXPECT_NE(told.find(", 0 offers  \"constant\"=0.75  \"index\"=7  \"long\"=\"xxx"),
            std::string::npos) << told;
  EXPECT_NE(told.find("xxx\"  \"why\"=\"pruned: no legal move\"  (71 bytes of text cut)\n"),
            std::string::npos) << told;
}

}  // namespace
