// step-agent-pipe-replay TRANSCRIPT [options] -- COMMAND [ARGS...]: plays a
// recorded match's states through the player process, as the pipe hands
// them over in a match.
#include "player_programs/pipe/player_command.h"
#include "player_programs/replay/program.h"

int main(int argc, char** argv) {
  pipe_command::split c = pipe_command::split_at_separator(argc, argv);
  std::string program = pipe_command::program_name(argv[0], "step-agent-pipe-replay");
  if (pipe_command::refused_without_player(program, c)) return 2;
  return replay::run_program(c.argc, c.argv.data(),
                             pipe_command::extras_for<replay::player_extras>(program, c));
}
