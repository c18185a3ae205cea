// What every tool does first on a POSIX host: a write to a pipe whose reader
// has gone (`match-report ... | head -1`, a FIFO its reader left) fails
// instead of ending the program by SIGPIPE, so that the tool checks it like
// any failed write, says so, and ends with the status it documents.
#pragma once

#include <csignal>

namespace equipment {

inline void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace equipment
