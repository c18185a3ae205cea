// step-agent-pipe-replay TRANSCRIPT [options] -- COMMAND [ARGS...]: plays a
// recorded match's states through the player process, as the pipe hands
// them over in a match.
#include "player_programs/pipe/pipe_link.h"
#include "player_programs/pipe/player_command.h"
#include "player_programs/replay/program.h"

int main(int argc, char** argv) {
  pipe_command::split c = pipe_command::split_at_separator(argc, argv);
  std::string program = pipe_command::program_name(argv[0], "step-agent-pipe-replay");
  replay::player_extras extras;
  extras.synopsis = " -- COMMAND [ARGS...]";
  extras.help = pipe_command::COMMAND_HELP;
  extras.start = [&]() -> std::string {
    if (c.command.empty()) return "names no player (-- COMMAND ARGS)";
    return pipe_link::start(program, c.command);
  };
  extras.finish = pipe_link::finish;
  return replay::run_program(c.argc, c.argv.data(), extras);
}
