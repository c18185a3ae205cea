/*
 * Cuts a command line at its first "--" into the program's own words and the player's command,
 * refuses one that lacks a player, and renders names and commands for printing. The split runs
 * first, since the refusal reads its result.
 */
#include "player_programs/pipe/player_command.h"

#include <string_view>

#include "lib/options/command_line.h"
#include "lib/text/safe_text.h"

namespace pipe_command {

split split_at_separator(int argc, char** argv) {
  split s;
  int i = 0;
  for (; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--") {
      s.has_separator = true;
      break;
    }
    s.argv.push_back(argv[i]);
  }
  s.argc = int(s.argv.size());
  // Pushed after argc is taken, so the null ends the array as in main's argv without being
  // counted: "prog a -- p" gives argc 2 and three pointers.
  s.argv.push_back(nullptr);
  // The increment steps over the separator; without one, i is already argc, so the loop body never
  // runs and command stays empty.
  for (++i; i < argc; ++i) s.command.emplace_back(argv[i]);
  return s;
}

bool refused_without_player(const std::string& program, const split& c) {
  if (!c.command.empty()) return false;
  for (int i = 1; i < c.argc; ++i) {
    std::string_view word = c.argv[i];
    if (word == "--help" || word == "-h" || word == "--version") return false;
  }
  command_line::refuse(program, c.has_separator ? "names no player after --"
                                                : "names no player (-- COMMAND ARGS)");
  return true;
}

std::string program_name(const char* argv0, const char* fallback) {
  std::string_view path = argv0 ? argv0 : fallback;
  // With no slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole name is kept.
  return text::printable(path.substr(path.find_last_of('/') + 1));
}

std::string shown(const std::vector<std::string>& command) {
  std::string out;
  for (const std::string& word : command) {
    if (!out.empty()) out += ' ';
    out += text::shell_word(word);
  }
  return out;
}

const char* const COMMAND_HELP =
    "COMMAND, started once before the match in a process group of its own, is\n"
    "the player: it gets every state on its standard input and answers on its\n"
    "standard output in the pipe's framing (docs/pipe-protocol.md), which the\n"
    "kits for Python (step_pipe.py) and JavaScript (step_pipe.js) speak. An\n"
    "answer after the deadline costs its step the default, as for any late\n"
    "player; a player that exits, closes a pipe, writes what is no message of\n"
    "the pipe, answers a state never sent or sends nothing for 1 s past a\n"
    "state's deadline is stopped with one line on standard error, and every\n"
    "later step is the default.\n"
    "Its standard error is the program's own.\n";

}  // namespace pipe_command
