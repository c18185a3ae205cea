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
//           triples, bytes, digest?}, "end" {status, extra}, "close" {how?}
//   agent:  "greeting" {value}, "acknowledgement" {value}, "step" {index,
//           step, latency_ms?, and in a recording the step's account
//           (step_account.h: decision_ms, late, sent, offers, notes, ...,
//           the timeline's *_ms, cause)}, "close", and in a recording
//           "decision" {index, decision_ms, unfinished?, the rest of the
//           account}: what a late step's worker told when it returned,
//           taken into its step (decision_ms null, unfinished, when the
//           recording ended first)
// Recordings of earlier versions spelled a throw "cause": "threw" with a
// "message", on any step: they are read as "threw": MESSAGE, and a cause
// only where the step was late.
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

#include "lib/transcript/step_account.h"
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
  // The digest of its values its line carries (state_digest.h); none in a
  // transcript written before lines carried one.
  std::optional<std::uint64_t> digest;
};

// A step as the transcript has it: the message, and in a recording the
// account of the player's way to it (a sparring server's has none).
struct step_record : step_account {
  int index;
  double ms;
  step_pair step;
  std::optional<double> latency_ms;  // as the sparring server measured it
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

// Takes the account a decision line tells (its time, offers, notes, throw,
// timeline and cause) into its step among `steps`, which went out before
// its worker returned.
void take_decision(std::vector<step_record>& steps, const step_record& decided);

}  // namespace transcript
