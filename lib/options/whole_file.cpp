#include "lib/options/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace command_line {
namespace {

std::string folder_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The mode a file made now gets: what open(2) gives 0666 under the umask.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

whole_file::~whole_file() { discard(); }

bool whole_file::open(const std::string& path) {
  discard();
  error_.clear();
  place_ = writing_ = path;
  struct stat s {};
  mode_t mode = new_file_mode();
  if (stat(path.c_str(), &s) == 0) {
    if (S_ISDIR(s.st_mode)) {
      error_ = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(s.st_mode)) return true;  // a device or a pipe takes the bytes as they come
    mode = s.st_mode & 07777;
    // A link is kept a link: the file it leads to is the one replaced.
    char target[PATH_MAX];
    if (realpath(path.c_str(), target)) place_ = target;
  }
  std::string pattern = folder_of(place_) + "/." + name_in_folder(place_) + ".XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  temporary_ = writing_ = pattern;
  bool made = fchmod(fd, mode) == 0;
  int why = errno;
  if (::close(fd) != 0 && made) {
    made = false;
    why = errno;
  }
  if (!made) {
    error_ = std::strerror(why);
    discard();
    return false;
  }
  return true;
}

bool whole_file::commit() {
  if (temporary_.empty()) return true;
  if (std::rename(temporary_.c_str(), place_.c_str()) != 0) {
    error_ = std::strerror(errno);
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void whole_file::discard() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace command_line
