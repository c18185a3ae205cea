// Reading a transcript one line at a time, with every check the whole-file
// read makes (read.h): a program that plays or draws a match state by
// state holds one line in memory, never the file.
//
//   transcript::stream in(path);
//   transcript::entry e;
//   while (in.next(e)) { ... e.kind, e.state, e.step ... }
//   if (in.error()) { ... describe(*in.error()) ... }
//   if (in.cut()) { ... describe(*in.cut()) ... }
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/transcript/read.h"

namespace transcript {

class line_checker;
class quick_lines;

// What a line is to a program reading the match.
enum class line_kind {
  header,  // line 1, the match
  grids,   // the grids, in `grids`
  state,   // a state that arrived whole, in `state`
  step,    // a step, in `step`
  decision,  // in a recording, a late step's decision, in `step` (index,
             // decision_ms and the rest of its account): its step's line
             // went out before it
  other,   // anything else: greeting, acknowledgement, end, close, bytes,
           // a recording's dropped line, and a state a fault mode cut
           // short or sent with a broken count
};

// One line, read and checked.
struct entry {
  int number = 0;  // from 1
  line_kind kind = line_kind::other;
  nlohmann::json line;  // as read
  grids_record grids{};
  state_record state{};
  step_record step{};
};

class stream {
 public:
  // Reads the file at `path`.
  explicit stream(const std::string& path);
  // Reads `text`, which must outlive the stream; `name` stands for the file.
  stream(std::string_view text, std::string name);
  ~stream();
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;

  // The next line into `e`; false at the end, and at the first fault, which
  // error() then holds. A last line cut short (the writer stopped inside it:
  // a full disk, a kill) is no fault when lines come before it: it is left
  // out and cut() says so.
  bool next(entry& e);
  const std::optional<read_error>& error() const { return error_; }
  // "FILE:LINE: cut short; the lines before it are used", once described.
  const std::optional<read_error>& cut() const { return cut_; }

  // From now on a state's triples are in its record alone, not in its line
  // too (whose "triples" is then empty): for a program that needs no line's
  // triples, a state costs its record and not ten times as much again.
  void triples_in_records_only() { lean_ = true; }

  // Further: a state that arrived whole, a step and a decision are in their
  // records alone, and their `line` is left null (any other line is read
  // whole). Such lines are then read by a parser made for speed
  // (quick_lines.h) where it can take them, at many times the tree's pace:
  // what a program that goes through a long match by its records uses.
  void records_only();
  // Every line through the tree, as without records_only, but with the same
  // entries: what the tests hold the quick parser to.
  void by_tree_only() { tree_only_ = true; }
  // How many lines the quick parser took: the rest went through the tree.
  std::int64_t read_quickly() const { return read_quickly_; }

 private:
  // The next line's text, and whether a line end closed it; false at the
  // end of the input, and at a line longer than MAX_LINE_BYTES, which is
  // refused before more of it is held.
  bool next_line(std::string_view& text, bool& ended);
  bool next_file_line(std::string_view& text, bool& ended);
  bool fail(int line, std::string what);

  std::string name_;
  std::FILE* file_ = nullptr;
  std::string_view text_;  // when reading text in memory: what is left
  // When reading a file: what was read of it and not yet taken, from
  // block_[at_] to block_[filled_], and the line being gathered.
  std::string block_, line_;
  std::size_t at_ = 0, filled_ = 0;
  int number_ = 0;
  bool done_ = false;
  bool lean_ = false;
  bool records_only_ = false;
  bool tree_only_ = false;
  std::int64_t read_quickly_ = 0;
  std::unique_ptr<quick_lines> quick_;
  std::unique_ptr<line_checker> checker_;
  std::optional<read_error> error_, cut_;
};

}  // namespace transcript
