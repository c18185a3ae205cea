// Whether two names lead to one file, as the system knows it (its device and
// inode), whatever the names: "x.jsonl", "./x.jsonl" and a link to it.
#pragma once

#include <string>

namespace transcript {

// False when either does not exist.
bool same_file(const std::string& a, const std::string& b);

// The words a tool says before it refuses to write over what it reads:
// "cannot write FILE: it is the transcript".
std::string writes_over_input(const std::string& output);

}  // namespace transcript
