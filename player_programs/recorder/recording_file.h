// The file a recording goes to, written with the system's own calls and no
// buffer in between, so that what reaches the file is whole lines: a line
// goes out in full, or, when the file fails or is given up on in its middle,
// as the file's last bytes, after which nothing more is written. The file is
// never waited on blindly: opening it does not wait for a FIFO's reader, and
// a write that the file does not take waits only until the writer is told
// to give up.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace recorder {

class recording_file {
 public:
  recording_file() = default;
  ~recording_file();
  recording_file(const recording_file&) = delete;
  recording_file& operator=(const recording_file&) = delete;

  // Creates (or empties) the file; false, with error() set, when it cannot
  // be written now: a FIFO that no one reads is refused rather than waited
  // for, while one with a reader is used.
  bool open(const std::string& path);

  enum class outcome { written, failed, given_up };
  // Writes all of `text`, waiting while the file takes nothing; `failed`
  // (error() set) when the system refused it, `given_up` when `give_up` was
  // set while waiting. After either, the file is closed and takes no more.
  outcome write(std::string_view text, const std::atomic<bool>& give_up);
  // Closes the file; false, with error() set, when the close reported that
  // what was written did not all reach it.
  bool close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  void fail();
  int fd_ = -1;
  std::string error_;
};

}  // namespace recorder
