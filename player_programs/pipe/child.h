// The player process: started once, in a process group of its own, with
// its standard input and output on two pipes of the caller's; standard
// error is the caller's own. POSIX only.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pipe_child {

struct started {
  pid_t pid = -1;       // also the process group's id
  int to_child = -1;    // its standard input
  int from_child = -1;  // its standard output
  // The state file, open in the child as in this process under this number;
  // -1 where the system makes none (the states then all go on the pipe).
  int state_file = -1;
  std::string error;    // why it could not be started, when pid is -1
};

// Starts `command` (command[0] looked up on PATH). On Linux the child is
// killed should this process die first, whatever ended it.
started start(const std::vector<std::string>& command);

// "exited with status 3", "was killed by signal 9 (Killed)".
std::string exit_text(int wait_status);

}  // namespace pipe_child
