// The one adapter from a file to a run (run.h): a recording (or any
// transcript, through the project's transcript reader) or a replay's
// --json, told apart by their first bytes.
#pragma once

#include <string>
#include <variant>

#include "lib/match_compare/run.h"

namespace compare {

// What is wrong with a file, as the one line a refusal prints:
// "a.jsonl:12: \"step\" is not 2 integers".
struct unreadable {
  std::string what;
};

// What a run is read for, beyond what every comparison walks over.
struct reading {
  // Each step's timeline, which only the page shows: without it, a state of
  // a recording with no notes puts nothing aside.
  bool timelines = true;
};

std::variant<run, unreadable> read_run(const std::string& path, reading wanted = {});

// The states by index, rising; those already in order (as every run
// writes them) are left as they are, without a sort's copy of them all.
void sort_by_index(std::deque<state_run>& states);

// What the player did on its way to a step, as either file tells it (a
// recording's step, a replay's "per_state", each read by the account's
// table, transcript::ACCOUNT_KEYS): what went out, its offers and its
// notes (numbers, and texts, by name) into the run's state; a late step
// with no word on what went out sent the default. The notes go into the
// state's aside, which the caller puts aside.
void take_player_part(const transcript::step_account& a, state_run& r, state_aside& aside);

// Text a run's file gave (a note's name, a note's words, a file name), made
// safe once, as it is read, for the terminal and the page it may reach
// (text::printable).
std::string safe_text(std::string_view text);

}  // namespace compare
