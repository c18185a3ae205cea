// NAME-recorder FILE: the agent NAME, in every respect (the same bytes on
// the wire, the same output, the same exit status), that also records the
// match to FILE as a transcript, with each step's timeline, whether the
// loop had to send the default for it and, if so, why. With --server-match, the first
// line also says which match the server plays (tools/play.sh gives it the
// sparring server's --print-match), so that the recording alone tells how to
// play the same match again.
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
               "usage: %s FILE [--server-match JSON]\n"
               "\n"
               "Plays exactly as %s does, against the server on localhost:8888, and\n"
               "records the match to FILE: every message both ways as JSON lines, with\n"
               "the milliseconds since the connection was made, each step's timeline,\n"
               "whether it was late and why. Exit status: the agent's, or 2 when FILE cannot\n"
               "be written (before any connection is made) or for a bad command line.\n"
               "\n"
               "  --server-match JSON  the server's seed and options, as the sparring\n"
               "                       server's --print-match prints them, for the\n"
               "                       recording's first line\n",
               program.c_str(), player_name(program).c_str());
}

// What the words after FILE say of the server's match: nothing more (an
// empty object) when there are none, the seed and options of --server-match
// JSON (or --server-match=JSON); nothing at all when they are not that.
std::optional<transcript::line> server_match(int argc, char** argv) {
  if (argc <= 2) return transcript::line::object();
  std::string_view option = argv[2];
  std::string_view text;
  if (argc == 4 && option == SERVER_MATCH) {
    text = argv[3];
  } else if (argc == 3 && option.size() > SERVER_MATCH.size() &&
             option.substr(0, SERVER_MATCH.size()) == SERVER_MATCH &&
             option[SERVER_MATCH.size()] == '=') {
    text = option.substr(SERVER_MATCH.size() + 1);
  } else {
    return std::nullopt;
  }
  transcript::line match = transcript::line::parse(text, nullptr, false);
  if (!match.is_object() || !transcript::server_command(match)) return std::nullopt;
  return transcript::line{{"seed", match["seed"]}, {"options", match["options"]}};
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = program_name(argv[0]);
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    print_usage(program, stdout);
    return 0;
  }
  std::optional<transcript::line> match = server_match(argc, argv);
  if (argc < 2 || first.empty() || first[0] == '-' || !match) {
    print_usage(program, stderr);
    return 2;
  }
  recorder::recording_file file;  // only the recording's writer thread writes it
  if (!file.open(argv[1])) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), argv[1],
                 file.error().c_str());
    return 2;
  }
  transcript::line about = {{"player", player_name(program)}};
  about.update(*match);
  // Never destroyed: a late worker may still report to it as the process
  // exits.
  auto& record = *new recorder::recording(program, argv[1], file,
                                          transcript::match_line("recorder", about));
  active_wire_tap = &record;
  active_step_watch = &record;
  int status = run_agent(socket_runtime);
  record.finish();
  return status;
}
