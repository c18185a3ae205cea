// What the player did on its way to one step, in one type for every tool:
// the recorder writes it into a step's line (and a late step's decision
// line), the reader reads it back, the replay fills it for each state it
// plays, and the match report draws it.
//
// Each fact has one JSON name, the same in a recording, in a replay's
// --json and in the page's data; ACCOUNT_KEYS below is that table. A new
// fact is a member here, a row in ACCOUNT_KEYS, and whatever shows it.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "agent/step_notes.h"

namespace transcript {

// One step's timeline in a recording, in ms on the recording's clock; a time
// is absent where the recording has none (a sparring server's transcript, a
// worker that had not returned when the recording ended).
struct step_times {
  std::optional<double> state_ms;     // the state's last byte was received
  std::optional<double> worker_ms;    // its worker began
  std::optional<double> began_ms;     // choose_step began
  std::optional<double> returned_ms;  // choose_step returned
  std::optional<double> cpu_ms;       // the worker's own CPU time inside choose_step
  std::optional<double> deadline_ms;  // the step's deadline
  std::optional<double> looked_ms;    // the loop looked for the step
  std::optional<double> sent_ms;      // the step's send returned
};

// Each time's key in a line, in the order of a step's road: what reads,
// merges and writes a timeline walks this.
struct step_time_key {
  const char* name;
  std::optional<double> step_times::*time;
};
inline constexpr step_time_key STEP_TIME_KEYS[] = {
    {"state_ms", &step_times::state_ms},     {"worker_ms", &step_times::worker_ms},
    {"began_ms", &step_times::began_ms},     {"returned_ms", &step_times::returned_ms},
    {"cpu_ms", &step_times::cpu_ms},         {"deadline_ms", &step_times::deadline_ms},
    {"looked_ms", &step_times::looked_ms},   {"sent_ms", &step_times::sent_ms},
};

// What went out for a step ("sent").
inline constexpr const char* SENT_RETURN = "return";    // what choose_step returned
inline constexpr const char* SENT_OFFER = "offer";      // its latest offer, in time
inline constexpr const char* SENT_DEFAULT = "default";  // the loop's default
inline constexpr const char* SENT_WORDS[] = {SENT_RETURN, SENT_OFFER, SENT_DEFAULT};

// Why a step was late ("cause"); only a late step has one.
inline constexpr const char* STEP_CAUSES[] = {"overran",    "off_cpu",   "began_late",
                                              "unfinished", "undecided", "threw"};

struct step_account {
  std::optional<double> decision_ms;  // choose_step's own time
  std::optional<bool> late;           // the loop sent its default instead
  std::optional<std::string> sent;    // one of SENT_WORDS
  std::optional<int> offers;          // calls of view.offer, in time or not
  // {"name": number, null (no finite number) or text, ...}; null when none.
  nlohmann::json notes;
  std::optional<int> notes_dropped;   // notes past the bound, not kept
  std::optional<int> note_bytes_cut;  // bytes of text cut off at the bound
  std::optional<std::string> threw;   // what choose_step threw, its message
  step_times times;
  std::optional<std::string> cause;   // a late step's, one of STEP_CAUSES
};

// A fact of the account and its JSON name.
template <typename T>
struct account_key {
  const char* name;
  T step_account::*member;
};

// Every fact but the timeline (STEP_TIME_KEYS), in the order a line holds
// them; the timeline comes after "threw", and "cause" last.
inline constexpr std::tuple ACCOUNT_KEYS{
    account_key<std::optional<double>>{"decision_ms", &step_account::decision_ms},
    account_key<std::optional<bool>>{"late", &step_account::late},
    account_key<std::optional<std::string>>{"sent", &step_account::sent},
    account_key<std::optional<int>>{"offers", &step_account::offers},
    account_key<nlohmann::json>{"notes", &step_account::notes},
    account_key<std::optional<int>>{"notes_dropped", &step_account::notes_dropped},
    account_key<std::optional<int>>{"note_bytes_cut", &step_account::note_bytes_cut},
    account_key<std::optional<std::string>>{"threw", &step_account::threw},
};
inline constexpr account_key<std::optional<std::string>> CAUSE_KEY{"cause",
                                                                   &step_account::cause};

// The deadline minus choose_step's return, from a recording's timeline;
// below 0 for a return past the deadline; none without both times.
std::optional<double> headroom_ms(const step_times& t);

// Writes every fact the account holds into `l`, by ACCOUNT_KEYS, the
// timeline, then the cause. Texts go in as they are, any bytes: they are
// made UTF-8 where every line becomes text (line_text in lines.h).
void put_account(nlohmann::ordered_json& l, const step_account& a);
// The same into a plain object.
nlohmann::json account_json(const step_account& a);

// What the player itself did, without the loop's facts and the timeline:
// what went out, offers, notes and what it threw.
step_account player_part(const step_account& a);

// Takes into `into` every fact `later` holds: a late step's decision line
// completes the step's own.
void merge_account(step_account& into, const step_account& later);

// Recordings of earlier versions wrote "cause": "threw" (and the message as
// "message") for every step whose player threw, late or not; a cause is a
// late step's alone, so a step known to be in time loses it here.
void settle_cause(step_account& a);

// The player's notes of one step into the account: "notes", and the counts
// of what the bound let go, when there is any.
void take_notes(step_account& a, const step_notes& notes);

}  // namespace transcript
