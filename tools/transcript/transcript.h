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
//           notes_dropped?, cause? ("threw"), message?}, "close"
//   either: "bytes" {why, hex, bytes}: bytes that are no whole message
// Transcripts without the match line (older sparring servers wrote none)
// are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/messages.h"

namespace transcript {

// A state that arrived whole, so that a player decided on it. A state the
// server cut short or sent with a broken count stays in `lines` only.
struct state_record {
  int index;
  double ms;
  std::int32_t extra;
  record_data primary_record;
  secondary_data secondary_records;
  pairs_data pairs;
  triples_data triples;
};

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
};

struct read_error {
  std::string file;
  int line;
  std::string what;
};

// "FILE:LINE: WHAT": the one line the tools print (to stderr) before exiting 2.
std::string describe(const read_error& e);

// The whole transcript, or what is wrong with it: cut short, not JSON, a
// field missing or of the wrong shape, a count that does not match its
// triples, lines out of order.
std::variant<match, read_error> read_file(const std::string& path);
// The same over text in memory; `name` stands for the file in errors.
std::variant<match, read_error> read_text(std::string_view text, const std::string& name);

}  // namespace transcript
