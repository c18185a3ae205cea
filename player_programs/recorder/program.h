// The recorder's program, for NAME-recorder's main and for a player
// program whose recorder takes more than the recorder's own command line
// (the pipe's, which takes the player's command after "--").
#pragma once

#include <functional>
#include <string>

#include "lib/transcript/lines.h"

namespace recorder {

// What a player program adds around the recorder; a C++ player adds nothing.
struct player_extras {
  std::string synopsis;  // after the usage line's options, as " -- COMMAND [ARGS...]"
  std::string help;      // a paragraph of the usage, after the recorder's own
  // More for the recording's first line, as the command that played.
  transcript::line about = transcript::line::object();
  // Before the match, once the file is open: "" or why the player cannot play.
  std::function<std::string()> start;
  // After the match, once the connection is closed.
  std::function<void()> finish;
};

// The whole program on its command line (argv[0] the program's name).
int run_program(int argc, char** argv, const player_extras& extras = {});

}  // namespace recorder
