// What every tool does first on a POSIX host: a write to a pipe whose reader
// has gone (`match-report ... | head -1`, a FIFO its reader left) fails
// instead of ending the program by SIGPIPE, so that the tool checks it like
// any failed write, says so, and ends with the status it documents.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace equipment {

inline void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

// Whether what a tool printed to `out` reached it, flushed: false, with
// errno set, on a failed write (a full device, an I/O error). A reader
// that has gone (`| head -1`) is no failure of the tool's: what is left
// unread was not asked for.
inline bool printed_whole(std::FILE* out) {
  bool whole = std::fflush(out) == 0 && !std::ferror(out);
  return whole || errno == EPIPE;
}

}  // namespace equipment
