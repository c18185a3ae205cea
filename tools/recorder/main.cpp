// NAME-recorder FILE: the agent NAME, in every respect (the same bytes on
// the wire, the same output, the same exit status), that also records the
// match to FILE as a transcript, with each decision's own time and whether
// the loop had to send the default for it.
#include <cstdio>
#include <string>
#include <string_view>

#include "agent/turn_loop.h"
#include "tools/recorder/recording.h"

namespace {

constexpr std::string_view SUFFIX = "-recorder";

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
               "usage: %s FILE\n"
               "\n"
               "Plays exactly as %s does, against the server on localhost:8888, and\n"
               "records the match to FILE: every message both ways as JSON lines, with\n"
               "the milliseconds since the connection was made, each decision's own time\n"
               "and whether it was late. Exit status: the agent's, or 2 when FILE cannot\n"
               "be written (before any connection is made) or for a bad command line.\n",
               program.c_str(), player_name(program).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = program_name(argv[0]);
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    print_usage(program, stdout);
    return 0;
  }
  if (argc != 2 || first.empty() || first[0] == '-') {
    print_usage(program, stderr);
    return 2;
  }
  recorder::recording_file file;  // only the recording's writer thread writes it
  if (!file.open(argv[1])) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), argv[1],
                 file.error().c_str());
    return 2;
  }
  // Never destroyed: a late worker may still report to it as the process
  // exits.
  auto& record = *new recorder::recording(
      program, argv[1], file,
      transcript::match_line("recorder", {{"player", player_name(program)}}));
  active_wire_tap = &record;
  active_step_watch = &record;
  int status = run_agent(socket_runtime);
  record.finish();
  return status;
}
