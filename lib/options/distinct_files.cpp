#include "lib/options/distinct_files.h"

#include <climits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/text/safe_text.h"

namespace command_line {
namespace {

// Where a path leads: an existing file's device and inode, or the
// directory's and the name in it of a file still to be made.
struct identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // of a file still to be made; empty for one that exists
  bool character_device = false;

  bool operator==(const identity& o) const {
    return device == o.device && inode == o.inode && name == o.name;
  }
};

std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows a link that leads nowhere yet to the file its target names, as
// opening it for writing would, within the system's own limit on links.
std::optional<identity> identify(const std::string& path, int links_left = 40) {
  struct stat s {};
  if (stat(path.c_str(), &s) == 0) return identity{s.st_dev, s.st_ino, "", S_ISCHR(s.st_mode)};
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof target);
  if (length > 0 && std::size_t(length) < sizeof target && links_left > 0) {
    std::string to(target, std::size_t(length));
    if (to.front() != '/') to = directory_of(path) + "/" + to;
    return identify(to, links_left - 1);
  }
  if (stat(directory_of(path).c_str(), &s) != 0) return std::nullopt;  // cannot be made either
  return identity{s.st_dev, s.st_ino, path.substr(path.find_last_of('/') + 1), false};
}

}  // namespace

std::string colliding_files(std::span<const named_file> inputs,
                            std::span<const named_file> outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) continue;
    std::optional<identity> out = identify(outputs[i].path);
    if (!out || out->character_device) continue;
    // An input not there yet is one still: an output of its name would be
    // read as it.
    const std::string shown = text::printable(outputs[i].path);
    for (const named_file& in : inputs)
      if (!in.path.empty() && identify(in.path) == out)
        return "cannot write " + shown + ": it is " + in.role;
    for (std::size_t j = 0; j < i; ++j)
      if (!outputs[j].path.empty() && identify(outputs[j].path) == out)
        return "cannot write " + shown + " for " + outputs[i].role + ": " + outputs[j].role +
               " writes it";
  }
  return "";
}

}  // namespace command_line
