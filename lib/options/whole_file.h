// An output written whole or not at all. Its bytes go to a temporary file
// beside it (in the same folder, so that the rename stays on one file
// system), which takes the output's name only once all of it is written and
// closed. A run that fails on the way, or stops before the end, leaves
// whatever had that name before exactly as it was; nothing half-written is
// ever seen under it. A file that is no regular one (/dev/null,
// /dev/stdout, a terminal, a pipe) is written as it is: there is nothing to
// put in its place.
#pragma once

#include <string>

namespace command_line {

class whole_file {
 public:
  whole_file() = default;
  // Removes the temporary file of an output never put in place.
  ~whole_file();
  whole_file(const whole_file&) = delete;
  whole_file& operator=(const whole_file&) = delete;

  // Makes the temporary file, with the mode the output has or would get;
  // false, with error() set as the system puts it, when the output cannot
  // be written there (no such folder, no right to write in it, a folder of
  // that name).
  bool open(const std::string& path);
  // The name to write to now: the temporary file's, or the output's own.
  const std::string& writing() const { return writing_; }
  // Gives the output its new contents; false, with error() set, when the
  // rename fails (the temporary file is then removed).
  bool commit();
  // Gives it up: the temporary file removed, the output as it was.
  void discard();
  const std::string& error() const { return error_; }

 private:
  std::string place_;      // the file the output replaces: a link's target
  std::string temporary_;  // empty when written in place
  std::string writing_;
  std::string error_;
};

}  // namespace command_line
