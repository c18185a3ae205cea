// Lines of text put aside on disk while a program goes through a match too
// long to hold in memory, and read back in order or one by its place.
//
// The file is made in TMPDIR (else /tmp) when the first line comes and is
// unlinked at once, so that it goes with the program however the program
// ends. Lines must not hold a line end: JSON text, as line_text makes it,
// never does.
//
//   text::spool rows;
//   rows.add(text);                  // false after the first failure: error()
//   rows.rewind();
//   for (std::string line; rows.next(line);) { ... }
//   if (!rows.error().empty()) { ... }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

class spool {
 public:
  spool() = default;
  ~spool();
  spool(spool&& other) noexcept;
  spool& operator=(spool&& other) noexcept;
  spool(const spool&) = delete;
  spool& operator=(const spool&) = delete;

  // Puts one line aside; false, with error() set, when the file could not
  // be made or written (a full disk). After a failure every call fails.
  bool add(std::string_view line);
  // Where the next line added begins: a place for read_at.
  std::int64_t end() const { return written_ + std::int64_t(pending_.size()); }
  std::int64_t lines() const { return lines_; }

  // From the first line again.
  void rewind();
  // The next line, without its line end; false after the last one, and on
  // a failure (error()).
  bool next(std::string& line);
  // The line that begins at `place`, as end() told it before it was added.
  bool read_at(std::int64_t place, std::string& line);

  // What went wrong, in words; empty while nothing has.
  const std::string& error() const { return error_; }

 private:
  bool open();
  bool flush();
  bool fail(const char* what);
  // Reads from `place` on into `block_`; false at the end or on failure.
  bool fill(std::int64_t place);

  int fd_ = -1;
  std::string pending_;         // added, not yet written
  std::int64_t written_ = 0;    // bytes in the file
  std::int64_t lines_ = 0;
  std::string block_;           // read from the file, from block_at_ on
  std::int64_t block_at_ = 0;
  std::int64_t read_at_ = 0;    // where next() goes on
  std::string error_;
};

}  // namespace text
