// Writing a transcript: one JSON object per line, the match first, then one
// line per message either way (transcript.h says what each line holds).
// Lines are built as ordered objects so that "ms", "from" and "type" lead,
// as a person reading the file expects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/step_notes.h"
#include "link/messages.h"
#include "tools/transcript/figures.h"

namespace transcript {

using line = nlohmann::ordered_json;

inline constexpr int FORMAT = 1;
inline constexpr const char* FROM_SERVER = "server";
inline constexpr const char* FROM_AGENT = "agent";

// The present moment in UTC, ISO 8601, to the second: "2026-12-18T17:01:02Z".
std::string utc_now();

// Bytes as lowercase hex pairs with `separator` between them.
std::string hex(std::string_view bytes, std::string_view separator = "");

// Line 1: the format, who wrote it, what else describes the match (the
// fields of `about`), and "started", now.
line match_line(const std::string& source, const line& about = line::object());

// Times are written to the microsecond: 3 decimals of a millisecond.
double three_decimals(double ms);

// {"min":...,"median":...,"p99":...,"max":...}, each to 3 decimals.
line figures_json(const figures& f);

// The part every message line starts with.
line message_line(double ms, const char* from, const char* type);

line grids_line(double ms, std::int32_t status, std::int32_t extra, const grid_a_data& grid_a,
                const grid_b_data& grid_b, std::size_t bytes);
line end_line(double ms, std::int32_t extra);
// A value the agent owes once: its greeting or its acknowledgement.
line value_line(double ms, const char* type, std::int32_t value);
line step_line(double ms, int index, step_pair step);
// A player's text (a note's name, an exception's message) may be any bytes;
// a line holds only UTF-8, so what is not becomes U+FFFD.
std::string as_utf8(std::string_view text);

// A step's notes as "notes": {"name": value, ...}, and how many were not
// kept as "notes_dropped"; nothing when there were none. A value that is no
// finite number is written as null.
void put_notes(line& l, const step_notes& notes);
// Bytes that are no whole message: "why" says how they came, "hex" holds
// them and "bytes" counts them.
line bytes_line(double ms, const char* from, const char* why, std::string_view bytes);
line close_line(double ms, const char* from);

// A state as sent; `count` is the one on the wire (a server may lie about
// it on purpose), `bytes` how many bytes of the message went out.
template <typename State>
line state_line(double ms, int index, const State& s, std::int32_t count, std::size_t bytes) {
  line l = message_line(ms, FROM_SERVER, "state");
  l["index"] = index;
  l["status"] = s.status;
  l["extra"] = s.extra;
  l["primary_record"] = s.primary_record;
  l["secondary_records"] = s.secondary_records;
  l["pairs"] = s.pairs;
  l["count"] = count;
  l["triples"] = s.triples;
  l["bytes"] = bytes;
  return l;
}

// A file of lines, each flushed as it is written, so that a match cut off
// leaves everything before it readable.
class line_writer {
 public:
  line_writer() = default;  // writes nothing
  ~line_writer();
  line_writer(const line_writer&) = delete;
  line_writer& operator=(const line_writer&) = delete;

  // Creates (or empties) the file; false, with error() set, when it cannot.
  bool open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  // False, with error() set, when the line could not be written whole; the
  // file is then closed and nothing more is written.
  bool write(const line& l);
  // Why the last open or write failed, as the system put it.
  const std::string& error() const { return error_; }

 private:
  void fail();
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace transcript
