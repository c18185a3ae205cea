/*
 * Asks stat for each name, which follows links, and compares device and inode; a stat that fails
 * for whatever reason counts as no match.
 */
#include "lib/transcript/same_file.h"

#include <sys/stat.h>

namespace transcript {

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string writes_over_input(const std::string& output) {
  return "cannot write " + output + ": it is the transcript";
}

}  // namespace transcript
