// A server's output as it comes, through a pipe, kept within a bound: its
// first bytes and its last lines go to a file, whatever it prints between
// them is counted, and every outcome line it prints is read on the way
// (lib/outcome), wherever it stands.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "lib/outcome/outcome.h"

namespace runner {

class output_capture {
 public:
  // How much of a server's output is kept: this much from its start, and
  // about this much of its last lines.
  static constexpr std::size_t HEAD_BYTES = 256 * 1024, TAIL_BYTES = 64 * 1024;

  output_capture() = default;
  ~output_capture();
  output_capture(const output_capture&) = delete;
  output_capture& operator=(const output_capture&) = delete;

  // The file it keeps to, and the pipe; false with `why` set when either
  // cannot be made.
  bool open(const std::string& file, std::string& why);
  // The end the program writes to, for it to take as its output.
  int program_end() const { return write_end_; }
  // Once the program has its end: reads on, in a thread of its own.
  void start();
  // Takes what is there still, then stops reading (what the program's
  // children print after that is lost with them) and writes the last lines;
  // false, with `why` set, when the file could not be written whole.
  bool finish(std::string& why);
  // The outcome line it saw; missing with `missing_why` when none.
  outcome::match_outcome reported(const std::string& missing_why) const;

 private:
  void read_on();
  void take(const char* bytes, std::size_t n);
  void line_done();

  int read_end_ = -1, write_end_ = -1;
  std::FILE* file_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::string file_name_;
  bool written_ = true;  // every write reached the file
  std::uint64_t seen_ = 0;  // bytes read
  std::string tail_;        // the last bytes after the head
  std::string line_;        // the line being read, its start only past a bound
  std::size_t line_bytes_ = 0;
  outcome::line_scanner scanner_;
};

}  // namespace runner
