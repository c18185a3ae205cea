// The replay's program, for NAME-replay's main and for a player program
// whose replay takes more than the replay's own command line (the pipe's,
// which takes the player's command after "--").
#pragma once

#include <functional>
#include <string>

namespace replay {

// What a player program adds around the replay; a C++ player adds nothing.
struct player_extras {
  std::string synopsis;  // after the usage line's options, as " -- COMMAND [ARGS...]"
  std::string help;      // a paragraph of the usage, after the replay's own
  // Before the first state, once the outputs are open: "" or why the player
  // cannot play.
  std::function<std::string()> start;
  // After the last state.
  std::function<void()> finish;
};

// The whole program on its command line (argv[0] the program's name).
int run_program(int argc, char** argv, const player_extras& extras = {});

}  // namespace replay
