// NAME-recorder FILE: the agent NAME, in every respect (the same bytes on
// the wire, the same output, the same exit status), that also records the
// match to FILE as a transcript, with each decision's own time and whether
// the loop had to send the default for it.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "agent/turn_loop.h"
#include "tools/recorder/recording.h"
#include "tools/transcript/server_command.h"

namespace {

constexpr std::string_view SUFFIX = "-recorder";
constexpr std::string_view SERVER_MATCH = "--server-match";

std::string program_name(const char* argv0) {
  std::string_view path = argv0 ? argv0 : "recorder";
  return std::string(path.substr(path.find_last_of('/') + 1));
}

// The player is the agent the recorder was built around: NAME of NAME-recorder.
std::string player_name(const std::string& program) {
  bool suffixed = program.size() > SUFFIX.size() &&
                  program.compare(program.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) == 0;
  return suffixed ? program.substr(0, program.size() - SUFFIX.size()) : program;
}

void print_usage(const std::string& program, std::FILE* to) {
  std::fprintf(to,
               "usage: %s [--server-match JSON] FILE\n"
               "\n"
               "Plays exactly as %s does, against the server on localhost:8888, and\n"
               "records the match to FILE: every message both ways as JSON lines, with\n"
               "the milliseconds since the connection was made, each decision's own time\n"
               "and whether it was late. Exit status: the agent's, or 2 when FILE cannot\n"
               "be written (before any connection is made) or for a bad command line.\n"
               "\n"
               "  --server-match JSON  the server's seed and options, as the sparring\n"
               "                       server's --print-match prints them, for the\n"
               "                       recording's first line\n",
               program.c_str(), player_name(program).c_str());
}

struct command_line {
  std::string file;
  transcript::line server_match = transcript::line::object();  // empty: not given
};

// FILE, after --server-match JSON (or --server-match=JSON) when given; nothing
// when the words are not that.
std::optional<command_line> parse(int argc, char** argv) {
  command_line c;
  std::string match_text;
  int i = 1;
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first.substr(0, first.find('=')) == SERVER_MATCH) {
    if (first.size() > SERVER_MATCH.size()) {
      match_text = first.substr(SERVER_MATCH.size() + 1);
      i = 2;
    } else if (argc > 2) {
      match_text = argv[2];
      i = 3;
    } else {
      return std::nullopt;
    }
    c.server_match = transcript::line::parse(match_text, nullptr, false);
    if (!c.server_match.is_object() || !transcript::server_command(c.server_match))
      return std::nullopt;
  }
  if (argc != i + 1 || argv[i][0] == '\0' || argv[i][0] == '-') return std::nullopt;
  c.file = argv[i];
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = program_name(argv[0]);
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    print_usage(program, stdout);
    return 0;
  }
  std::optional<command_line> c = parse(argc, argv);
  if (!c) {
    print_usage(program, stderr);
    return 2;
  }
  transcript::line_writer file;  // only the recording's writer thread writes it
  if (!file.open(c->file)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), c->file.c_str(),
                 file.error().c_str());
    return 2;
  }
  transcript::line about = {{"player", player_name(program)}};
  for (const char* key : {"seed", "options"})
    if (c->server_match.contains(key)) about[key] = c->server_match[key];
  // Never destroyed: a late worker may still report to it as the process
  // exits.
  auto& record = *new recorder::recording(
      program, c->file, file, transcript::match_line("recorder", about));
  active_wire_tap = &record;
  active_step_watch = &record;
  int status = run_agent(socket_runtime);
  record.finish();
  return status;
}
