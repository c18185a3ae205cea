// step-agent-pipe-recorder FILE [options] -- COMMAND [ARGS...]: the pipe
// that also records its match, and names the command that played in the
// recording's first line.
#include "player_programs/pipe/pipe_link.h"
#include "player_programs/pipe/player_command.h"
#include "player_programs/recorder/program.h"

int main(int argc, char** argv) {
  pipe_command::split c = pipe_command::split_at_separator(argc, argv);
  std::string program = pipe_command::program_name(argv[0], "step-agent-pipe-recorder");
  recorder::player_extras extras;
  extras.synopsis = " -- COMMAND [ARGS...]";
  extras.help = pipe_command::COMMAND_HELP;
  extras.about["command"] = c.command;
  extras.start = [&]() -> std::string {
    if (c.command.empty()) return "names no player (-- COMMAND ARGS)";
    return pipe_link::start(program, c.command);
  };
  extras.finish = pipe_link::finish;
  return recorder::run_program(c.argc, c.argv.data(), extras);
}
