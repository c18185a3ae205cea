// Starting and ending the programs a test or a benchmark runs.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace equipment {

// Where a started program's standard output goes when it is not a
// descriptor of the caller's.
inline constexpr int KEEP_OUTPUT = -1;    // the caller's own
inline constexpr int CLOSED_OUTPUT = -2;  // nowhere: descriptor 1 is closed

// Starts argv[0], looked up on PATH, with argv as its arguments and
// standard output on `stdout_fd`, standard error too when `errors_too`; its
// process id, or -1 (errno set) when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, int stdout_fd = KEEP_OUTPUT,
            bool errors_too = false);
// The same with standard output on `stdout_fd` and standard error on
// `stderr_fd`, each a descriptor of the caller's or KEEP_OUTPUT; in a
// process group of its own (its id the program's) when `own_group`, so that
// it can be stopped with whatever it started.
pid_t spawn_apart(const std::vector<std::string>& argv, int stdout_fd, int stderr_fd,
                  bool own_group = false);

// Its exit status (128 + the signal's number when a signal ended it), or -1
// when it was still running after `limit`; it is then killed. It is reaped
// either way.
int wait_within(pid_t pid, std::chrono::milliseconds limit);

// The most memory a running program has held (its VmHWM, in KiB), or -1
// when it is no longer running. A program's own ru_maxrss would not do: one
// started through posix_spawn carries its starter's high-water mark through
// exec.
long peak_resident_kib(pid_t pid);

// A command line split at spaces into a program and its arguments.
std::vector<std::string> words(const std::string& command);

}  // namespace equipment
