// Reading a transcript back: the sparring server's (--transcript FILE) or a
// recording's, JSON lines as lines.h writes them.
//
// Line 1 describes the match:
//   {"type":"match","format":1,"source":"sparring-server","seed":7,"options":{...},"started":"..."}
//   {"type":"match","format":1,"source":"recorder","player":"agent","started":"..."}
// Then one line per message, in the order they went, each with "ms" (since
// the connection was accepted or made), "from" ("server" or "agent") and
// "type":
//   server: "grids" {status, extra, grid_a, grid_b, bytes}, "state" {index,
//           status, extra, primary_record, secondary_records, pairs, count,
//           triples, bytes}, "end" {status, extra}, "close" {how?}
//   agent:  "greeting" {value}, "acknowledgement" {value}, "step" {index,
//           step, latency_ms?, decision_ms?, late?, sent?, offers?, notes?,
//           notes_dropped?, the timeline's *_ms? (step_times), cause?,
//           message?}, "close", and in a recording "decision" {index,
//           decision_ms, unfinished?, ...}: what a late step's worker told
//           when it returned, taken into its step (decision_ms null,
//           unfinished, when the recording ended first)
//   either: "bytes" {why, hex, bytes}: bytes that are no whole message
//   "recorder": "dropped" {notes, bytes}: the recording fell behind and
//           stopped taking notes there
// Transcripts without the match line (older sparring servers wrote none)
// are refused. stream.h reads the same lines one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/layouts.h"

namespace transcript {

struct read_error {
  std::string file;
  int line;  // 0: the file as a whole
  std::string what;
};

struct grids_record {
  std::int32_t status = 0;
  std::int32_t extra = 0;
  grid_a_data grid_a{};  // all 0 when status is 0
  grid_b_data grid_b{};
};

// A state that arrived whole, so that a player decided on it. A state the
// server cut short or sent with a broken count stays in `lines` only.
struct state_record : state_message {
  int index = 0;
  double ms = 0;
};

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

// Why a step was late, as a recording says (STEP_CAUSES), or that its
// player threw.
inline constexpr const char* STEP_CAUSES[] = {"overran",    "off_cpu",   "began_late",
                                              "unfinished", "undecided", "threw"};

struct step_record {
  int index;
  double ms;
  step_pair step;
  std::optional<double> latency_ms;   // as the sparring server measured it
  std::optional<double> decision_ms;  // choose_step's own time, in a recording
  std::optional<bool> late;           // in a recording: the default went out instead
  // In a recording, what the player did on its way to the step:
  std::optional<std::string> sent;    // "return", "offer" or "default": what went out
  std::optional<int> offers;          // its calls of view.offer
  nlohmann::json notes;               // {"name": number or null, ...}; null when none
  int notes_dropped = 0;              // notes past the bound, not kept
  std::optional<std::string> threw;   // "cause": "threw": choose_step's exception, its "message"
  step_times times;                   // in a recording
  std::optional<std::string> cause;   // a late step's, one of STEP_CAUSES
};

struct match {
  nlohmann::json header;  // line 1, as read
  std::string source;     // "sparring-server" or "recorder"
  grid_a_data grid_a{};
  grid_b_data grid_b{};
  std::int32_t grids_extra = 0;
  std::vector<state_record> states;   // in order, index 0, 1, ...
  std::vector<step_record> steps;     // in order
  std::vector<nlohmann::json> lines;  // every line, as read (line 1 included)
  std::optional<read_error> cut;  // a last line cut short, left out
};

// "FILE:LINE: WHAT": the one line the tools print (to stderr) before exiting
// 2, or to say that a cut line was left out.
std::string describe(const read_error& e);

// The whole transcript, or what is wrong with it: not JSON, nested deeper
// than any line needs, a field missing or of the wrong type or shape, a time
// out of range, a count that does not match its triples, lines out of order.
// A last line cut short is left out, and `cut` says so.
std::variant<match, read_error> read_file(const std::string& path);
// The same over text in memory; `name` stands for the file in errors.
std::variant<match, read_error> read_text(std::string_view text, const std::string& name);

// Building a match from lines read one at a time (stream.h), as the
// whole-file read does.
struct entry;
// Adds one line to `m`, as the whole-file read builds it.
void append(match& m, entry e);

// Takes what a decision line tells (its time, offers, notes and throw) into
// its step among `steps`, which went out before its worker returned.
void take_decision(std::vector<step_record>& steps, const step_record& decided);

}  // namespace transcript
