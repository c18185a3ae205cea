// The lines a long recording is made of (its states, steps and decisions),
// taken by a parser made for speed (simdjson) instead of built into a tree:
// some 500 MB/s where the tree reads 50 (docs/recording-and-replay.md).
//
// It takes only a line it accepts whole: one that the tree's checks
// (line_checks.h) would accept, with the same values, leaving the same marks
// in the checker. Anything else (a fault, an escape in a string, a key given
// twice, a nested value where the format has none, any other kind of line)
// it leaves untouched to the tree, which says what is wrong as it always
// has: a fault is named by the one reader, in one way.
//
// Built without simdjson (a cross build whose target has none), it takes no
// line, and every line goes through the tree.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "lib/transcript/stream.h"

namespace transcript {

class line_checker;

class quick_lines {
 public:
  quick_lines();
  ~quick_lines();
  quick_lines(quick_lines&&) noexcept;
  quick_lines& operator=(quick_lines&&) noexcept;

  // Whether this build has the quick parser at all.
  static bool built();

  // Takes line e.number, `text` (closed by a line end), as `checker` would
  // take it with the records alone kept (stream::records_only): fills in
  // e.kind and its record, leaves e.line null, and moves the checker's
  // marks. False, with the checker as it was, for a line left to the tree.
  bool take(std::string_view text, entry& e, line_checker& checker);

  // A step put aside as step_spool writes it (its record's facts and, when
  // given, "state_line_ms"), read back as the tree reads it there; false,
  // with `s` and `state_ms` as they were, for a text left to the tree.
  bool take_step_text(std::string_view text, step_record& s, std::optional<double>& state_ms);

 private:
  struct parser;
  std::unique_ptr<parser> parser_;
};

}  // namespace transcript
