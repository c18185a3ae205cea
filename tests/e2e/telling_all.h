// A program under test with its standard error joined to its standard
// output, so that a test sees the one line a refusal prints.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Arguments for /bin/sh that run `binary` with `args` and 2>&1.
inline std::vector<std::string> telling_all(const std::string& binary,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1", binary};
  shell.insert(shell.end(), args.begin(), args.end());
  return shell;
}

}  // namespace e2e
