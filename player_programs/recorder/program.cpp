// NAME-recorder FILE [-- COMMAND...]: the agent NAME, in every respect (the same bytes on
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
#include <variant>

#include "agent/turn_loop.h"
#include "lib/options/command_line.h"
#include "lib/sparring_options/options.h"
#include "lib/text/safe_text.h"
#include "link/connection.h"
#include "link/socket_layer.h"
#include "player_programs/recorder/program.h"
#include "player_programs/recorder/recording.h"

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

// What the command line says of the server's match: nothing more (an empty
// object) unless --server-match gives its seed and options.
struct command {
  transcript::line match = transcript::line::object();
  std::string why;  // what --server-match's value lacks
};

// The match is read through the sparring server's own options, and written
// as the server would write it, so that the recording carries only what the
// server could play.
const char* apply_server_match(command& c, const char* v) {
  c.why = "takes the seed and options as sparring-server --print-match prints them";
  transcript::line match = transcript::line::parse(v, nullptr, false);
  if (!match.is_object()) return c.why.c_str();
  std::variant<sparring::options, std::string> read = sparring::read_match(match);
  if (auto* why = std::get_if<std::string>(&read)) {
    c.why += ", and these do not check (" + *why + ")";
    return c.why.c_str();
  }
  c.match = sparring::match_json(std::get<sparring::options>(read));
  return nullptr;
}

constexpr command_line::option<command> OPTIONS[] = {
    {"--server-match", "JSON",
     "the server's seed and options, as the sparring\n"
     "server's --print-match prints them, for the\n"
     "recording's first line",
     apply_server_match},
};

void print_usage(const std::string& program, const recorder::player_extras& extras) {
  std::printf(
      "usage: %s FILE %s%s\n"
      "\n"
      "Plays exactly as %s does, against the server on localhost:8888, and\n"
      "records the match to FILE: every message both ways as JSON lines, with\n"
      "the milliseconds since the connection was made, each step's timeline,\n"
      "whether it was late and why. Exit status: the agent's, or 2 when FILE cannot\n"
      "be written (before any connection is made) or for a bad command line.\n"
      "\n%s%s",
      program.c_str(), command_line::synopsis<command>(OPTIONS).c_str(), extras.synopsis.c_str(),
      player_name(program).c_str(), extras.help.c_str(), extras.help.empty() ? "" : "\n");
  command_line::print_options<command>(stdout, OPTIONS, 20);
}

// The command and its FILE, or nothing after saying what is wrong with it
// (to stderr); `help` when asked.
std::optional<command> parse(const std::string& program, int argc, char** argv,
                             std::string& file, bool& help) {
  command_line::reading<command> r = command_line::parse<command>(OPTIONS, argc, argv, 1);
  help = r.help;
  if (r.error.empty() && !help && r.words.empty()) r.error = "names no FILE to record to";
  if (!r.error.empty()) {
    command_line::refuse(program, r.error);
    return std::nullopt;
  }
  if (!help) file = r.words.front();
  return r.settings;
}

}  // namespace

int recorder::run_program(int argc, char** argv, const player_extras& extras) {
  std::string program = program_name(argv[0]);
  // What the recorder prints shows its own name and its file's as a
  // terminal should; the recording has them as they are.
  const std::string shown = text::printable(program);
  std::string path;
  bool help = false;
  std::optional<command> c = parse(shown, argc, argv, path, help);
  if (help) {
    print_usage(shown, extras);
    return 0;
  }
  if (!c) return 2;
  const std::string shown_path = text::printable(path);
  recorder::recording_file file;  // only the recording's writer thread writes it
  if (!file.open(path)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", shown.c_str(), shown_path.c_str(),
                 file.error().c_str());
    return 2;
  }
  transcript::line about = {{"player", player_name(program)}};
  about.update(extras.about);
  about.update(c->match);
  about["machine"] = transcript::machine_load();
  if (extras.start) {
    if (std::string why = extras.start(); !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), why.c_str());
      return 2;
    }
  }
  // Never destroyed: a late worker may still report to it as the process
  // exits.
  auto& record = *new recorder::recording(shown, shown_path, file,
                                          transcript::match_line("recorder", about));
  active_wire_tap = &record;
  active_step_watch = &record;
  int status = run_agent(socket_runtime);
  // The plain agent's connection ends as it returns, when the process exits;
  // the recorder's ends here, before the writer's grace, so that a file that
  // stalls never holds the server waiting. The recording still says the
  // connection ended at exit, as it did for the agent.
  if (server_socket != NO_CONNECTION) socket_layer::close_socket(server_socket);
  if (extras.finish) extras.finish();
  record.finish();
  return status;
}
