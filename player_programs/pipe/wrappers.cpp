/*
 * Writes three shell scripts that each run a pipe program with a fixed player command. The
 * programs are looked for beside the running executable, and the current folder is stored in each
 * script. Errors come back as text, and the first one ends the work, leaving scripts already
 * written in place.
 */
#include "player_programs/pipe/wrappers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "lib/text/safe_text.h"
#include "player_programs/pipe/player_command.h"

namespace pipe_wrappers {
namespace {

namespace fs = std::filesystem;

// One script: the pipe program `program` with the caller's words, then the
// player's command, started in `folder` (env -C) so that a relative path
// in it means what it meant where the scripts were made.
std::string script(const fs::path& program, const fs::path& folder,
                   const std::vector<std::string>& command) {
  // exec replaces the shell, so the program's exit status and signals are its own. "$@" stands
  // before the "--", so the caller's words reach the program and not the player.
  return "#!/bin/sh\n"
         "# The player below as an agent, made by step-agent-pipe --wrap\n"
         "# (docs/writing-a-player-in-python-and-javascript.md).\n"
         "exec " + text::shell_word(program.string()) + " \"$@\" -- env -C " +
         text::shell_word(folder.string()) + " " + pipe_command::shown(command) + "\n";
}

std::string write_one(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "cannot write " + text::printable(path.string()) + ": " + std::strerror(errno);
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int e = errno;
  // fclose flushes what is still buffered, so a full disk may show only here. An fwrite error
  // keeps its own errno, saved before fclose can change it.
  if (std::fclose(f) != 0 && written) {
    written = false;
    e = errno;
  }
  if (!written) return "cannot write " + text::printable(path.string()) + ": " + std::strerror(e);
  if (chmod(path.c_str(), 0755) != 0)
    return "cannot make " + text::printable(path.string()) + " executable: " + std::strerror(errno);
  return "";
}

}  // namespace

std::string write(const std::string& path, const std::vector<std::string>& command) {
  std::error_code e;
  // The link names the real executable even when it was started through PATH or a symlink, which
  // argv[0] would not.
  fs::path self = fs::read_symlink("/proc/self/exe", e);
  if (e) return "cannot tell where this program is: " + e.message();
  fs::path folder = fs::current_path(e);
  if (e) return "cannot tell the current folder: " + e.message();
  fs::path here = self.parent_path();
  const char* names[][2] = {{"", "step-agent-pipe"},
                            {"-recorder", "step-agent-pipe-recorder"},
                            {"-replay", "step-agent-pipe-replay"}};
  for (const auto& name : names) {
    std::string why = write_one(path + name[0], script(here / name[1], folder, command));
    if (!why.empty()) return why;
  }
  return "";
}

}  // namespace pipe_wrappers
