// step-agent-pipe -- COMMAND [ARGS...]: the agent, in every respect (the
// same bytes on the wire, the same output, the same exit status), with a
// player that is a process of its own.
#include <cstdio>
#include <string>

#include "agent/turn_loop.h"
#include "lib/options/command_line.h"
#include "lib/text/safe_text.h"
#include "link/connection.h"
#include "player_programs/pipe/pipe_link.h"
#include "player_programs/pipe/player_command.h"
#include "player_programs/pipe/wrappers.h"

namespace {

struct settings {
  std::string wrap;
};

constexpr command_line::option<settings> OPTIONS[] = {
    {"--wrap", "PATH",
     "play nothing: write PATH, PATH-recorder and PATH-replay,\n"
     "scripts that are this program, its recorder and its replay\n"
     "with COMMAND (run in this folder), for the tools that take\n"
     "an agent (match-runner --agent, --compare)",
     command_line::keep_text<settings, &settings::wrap>},
};

void print_usage(const std::string& program, std::FILE* to) {
  std::fprintf(to,
               "usage: %s [--wrap PATH] -- COMMAND [ARGS...]\n"
               "\n"
               "Plays exactly as the agent does, against the server on localhost:8888,\n"
               "with a player in any language.\n"
               "\n"
               "%s"
               "Exit status: the agent's, or 2 for a bad command line or a player that\n"
               "cannot be started or does not greet in this version of the pipe.\n"
               "\n"
               "options:\n",
               program.c_str(), pipe_command::COMMAND_HELP);
  command_line::print_options<settings>(to, OPTIONS, 18);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = pipe_command::program_name(argv[0], "step-agent-pipe");
  pipe_command::split c = pipe_command::split_at_separator(argc, argv);
  command_line::reading<settings> r = command_line::parse<settings>(OPTIONS, c.argc, c.argv.data());
  if (r.help) {
    print_usage(program, stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (!r.error.empty()) {
    command_line::refuse(program, r.error);
    return 2;
  }
  if (pipe_command::refused_without_player(program, c)) return 2;
  if (!r.settings.wrap.empty()) {
    if (std::string why = pipe_wrappers::write(r.settings.wrap, c.command); !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
      return 2;
    }
    const std::string path = text::printable(r.settings.wrap);
    std::printf("%s: wrote %s, %s-recorder and %s-replay\n", program.c_str(), path.c_str(),
                path.c_str(), path.c_str());
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (std::string why = pipe_link::start(program, c.command); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
    return 2;
  }
  int status = run_agent(socket_runtime);
  pipe_link::finish();
  return status;
}
