// The player's command on a pipe program's command line: everything after
// the first "--", as the program, its recorder and its replay all take it.
#pragma once

#include <string>
#include <vector>

#include "player_programs/pipe/pipe_link.h"

namespace pipe_command {

struct split {
  int argc = 0;                       // the program's own words, argv[0] first
  std::vector<char*> argv;            // ...ending in a null pointer
  std::vector<std::string> command;   // the player's; empty when there is no "--"
  bool has_separator = false;
};

split split_at_separator(int argc, char** argv);

// The program's name from argv[0], as a terminal should show it.
std::string program_name(const char* argv0, const char* fallback);

// "python3 player.py" with every word made safe to paste into a shell.
std::string shown(const std::vector<std::string>& command);

// The usage's lines about the player's command, shared by the three programs.
extern const char* const COMMAND_HELP;

// Refuses (one line, as every tool does) a command line with no player
// after "--", unless it asks for --help or --version; true when it did.
bool refused_without_player(const std::string& program, const split& c);

// What the pipe adds around the recorder's or the replay's program (their
// player_extras): the command in the usage, and the player started before
// the first state and stopped after the last.
template <class Extras>
Extras extras_for(const std::string& program, const split& c) {
  Extras extras;
  extras.synopsis = " -- COMMAND [ARGS...]";
  extras.help = COMMAND_HELP;
  extras.start = [program, command = c.command] { return pipe_link::start(program, command); };
  extras.finish = pipe_link::finish;
  return extras;
}

}  // namespace pipe_command
