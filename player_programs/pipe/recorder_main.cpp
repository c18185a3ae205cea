// step-agent-pipe-recorder FILE [options] -- COMMAND [ARGS...]: the pipe
// that also records its match, and names the command that played in the
// recording's first line.
#include "player_programs/pipe/player_command.h"
#include "player_programs/recorder/program.h"

int main(int argc, char** argv) {
  pipe_command::split c = pipe_command::split_at_separator(argc, argv);
  std::string program = pipe_command::program_name(argv[0], "step-agent-pipe-recorder");
  if (pipe_command::refused_without_player(program, c)) return 2;
  auto extras = pipe_command::extras_for<recorder::player_extras>(program, c);
  extras.about["command"] = c.command;
  return recorder::run_program(c.argc, c.argv.data(), extras);
}
