// Writing a transcript: one JSON object per line, the match first, then one
// line per message either way (read.h says what each line holds).
// Lines are built as ordered objects so that "ms", "from" and "type" lead,
// as a person reading the file expects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/options/whole_file.h"
#include "lib/transcript/figures.h"
#include "lib/transcript/step_account.h"
#include "link/layouts.h"

namespace transcript {

using line = nlohmann::ordered_json;

inline constexpr int FORMAT = 1;
// The longest line a reader takes (64 MiB), its line end aside: well above
// the largest the writers make for the counts they take (a state of a
// million triples of the widest numbers is some 37 MB), so that a longer
// line is a fault, refused with its number, and a reader holds no more than
// a few times this.
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t(64) << 20;
inline constexpr const char* FROM_SERVER = "server";
inline constexpr const char* FROM_AGENT = "agent";
inline constexpr const char* FROM_RECORDER = "recorder";  // about the recording itself

// The present moment in UTC, ISO 8601, to the second: "2026-12-18T17:01:02Z".
std::string utc_now();

// Bytes as lowercase hex pairs with `separator` between them.
std::string hex(std::string_view bytes, std::string_view separator = "");

// Line 1: the format, who wrote it, what else describes the match (the
// fields of `about`), and "started", now.
line match_line(const std::string& source, const line& about = line::object());

// The machine's load as a recording carries it, on its first line and on
// its agent's last: {"load":[1 min, 5 min, 15 min],"cores":N}; null where
// the system does not tell its load. A comparison of runs made under
// clearly different loads says so.
line machine_load();

// Times are written to the microsecond: 3 decimals of a millisecond.
double three_decimals(double ms);

// {"min":...,"median":...,"p99":...,"max":...}, each to 3 decimals.
line figures_json(const figures& f);

// The part every message line starts with.
line message_line(double ms, const char* from, const char* type);

line grids_line(double ms, const grids_message& grids, std::size_t bytes);
line end_line(double ms, std::int32_t extra);
// A value the agent owes once: its greeting or its acknowledgement.
line value_line(double ms, const char* type, std::int32_t value);
line step_line(double ms, int index, step_pair step);
// Bytes that are no whole message: "why" says how they came, "hex" holds
// them and "bytes" counts them.
line bytes_line(double ms, const char* from, const char* why, std::string_view bytes);
line close_line(double ms, const char* from);

// In a recording, the decision's own time for a late step whose line went
// out before the decision ended; std::nullopt when the recording ended
// first (then "decision_ms" is null and "unfinished" true).
line decision_line(double ms, std::int64_t index, std::optional<double> decision_ms);
// In a recording: from `ms` on the file fell so far behind the match that
// the recorder noted no more; "notes" counts the notes it let go, "bytes"
// the bytes of the wire among them.
line dropped_line(double ms, std::int64_t notes, std::int64_t bytes);

// A state as sent; `count` is the one on the wire (a server may lie about
// it on purpose), `bytes` how many bytes of the message went out; "digest"
// last, the state's values' (state_digest.h).
line state_line(double ms, int index, const state_message& s, std::int32_t count,
                std::size_t bytes);
// The same line for a program that only writes it: its triples are held as
// one block of their values (integer_rows), which line_text writes as the
// rows state_line's tree holds, byte for byte. A tree of a big state's
// 600 000 numbers takes some 100 ms to build, write and free, more than a
// step lasts; the block takes a copy and the numbers' formatting.
line state_line_to_write(double ms, int index, const state_message& s, std::int32_t count,
                         std::size_t bytes);

// Rows of integers as one value of a line: their values in one block, the
// row's width its subtype. Only line_text reads it, and only as a field of
// the line itself (not inside another value); anything else sees a binary
// value, not rows.
line integer_rows(const triples_data& rows);

// The line as one line of text, without its line end: the one place where
// any JSON of the tools becomes text, for a file, a page or a command line.
// A string may have come in as any bytes (a name taken from the system, a
// player's note or exception, a field added later), and JSON carries only
// UTF-8: each byte that is not is written as U+FFFD, whichever field holds
// it, and nothing is ever thrown for it. A field made by integer_rows is
// written as the rows it holds.
std::string line_text(const line& l);
std::string line_text(const nlohmann::json& j);

// A file of lines. Opened `whole` (the tools' outputs), it takes its name
// only when closed whole (lib/options/whole_file.h): a run that fails keeps
// what was there before. Opened `as_written` (a match's own transcript),
// each line is flushed into the file itself as it is written, so that a
// match cut off leaves everything before it readable.
class line_writer {
 public:
  line_writer() = default;  // writes nothing
  ~line_writer();
  line_writer(const line_writer&) = delete;
  line_writer& operator=(const line_writer&) = delete;

  enum class kept { whole, as_written };
  // Creates the file (as_written: or empties it); false, with error() set,
  // when it cannot.
  bool open(const std::string& path, kept how = kept::whole);
  bool is_open() const { return file_ != nullptr; }
  // False, with error() set, when the line could not be written whole; the
  // file is then closed and nothing more is written.
  bool write(const line& l);
  // Text as it is, not flushed until close: a long output written in pieces.
  // False, as write, when it could not be written.
  bool write_text(std::string_view text);
  // Closes the file and gives it its name; false, with error() set, when
  // what was written did not reach it whole (a whole one then keeps what
  // it had). True when nothing is open.
  bool close();
  // Why the last open or write failed, as the system put it.
  const std::string& error() const { return error_; }

 private:
  void fail();
  std::FILE* file_ = nullptr;
  command_line::whole_file place_;
  std::string error_;
};

}  // namespace transcript
