#include "programs/match-runner/settings.h"

#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/sparring_options/options.h"

namespace runner {
namespace {

using option_entry = command_line::option<settings>;

const char* apply_matches(settings& s, const char* v) {
  int n = 0;
  if (!command_line::whole_number(v, n) || n < 1 || n > 99999) return "takes a count from 1 to 99999";
  s.matches = n;
  return nullptr;
}

// A seed the runner cannot count from goes among the sparring server's
// words, which the server's own table refuses, saying why it is none.
const char* apply_seed(settings& s, const char* v) {
  std::uint32_t n = 0;
  if (command_line::whole_number(v, n))
    s.seed = n;
  else
    s.server_args.insert(s.server_args.end(), {"--seed", v});
  return nullptr;
}

const char* apply_jobs(settings& s, const char* v) {
  if (!command_line::whole_number(v, s.jobs) || s.jobs < 1 || s.jobs > 1000)
    return "takes a count from 1 to 1000";
  return nullptr;
}

const char* apply_listen_timeout(settings& s, const char* v) {
  if (!command_line::whole_number(v, s.listen_timeout_s) || s.listen_timeout_s <= 0 ||
      s.listen_timeout_s > 3600)
    return "takes seconds, above 0";
  return nullptr;
}

constexpr option_entry OPTIONS[] = {
    {"--agent", "PATH", "the agent executable to play (default: the agent of this build)",
     command_line::keep_text<settings, &settings::agent>},
    {"--record", "FILE",
     "play the agent's recorder (PATH-recorder, beside the agent)\n"
     "in its place and record the match to FILE; its first line\n"
     "carries the server's seed and options, so PATH-replay FILE\n"
     "tells how to play the same match again",
     command_line::keep_text<settings, &settings::record>},
    {"--matches", "N",
     "play N matches, the first with the server's --seed S\n"
     "(default: from the clock), then S+1, S+2, ...;\n"
     "one line for each as it ends, then all of them together",
     apply_matches},
    {"--seed", "S", "the (first) match's seed", apply_seed},
    {"--record", "DIR", "with --matches: one recording a match, DIR/seed-S.jsonl", nullptr},
    {"--report", "FILE",
     "the match as a page; made from its recording with --record\n"
     "(with decision times, causes, offers and notes), else the\n"
     "server's; with --matches and --record DIR, DIR/seed-S.html",
     command_line::keep_text<settings, &settings::report>},
    {"--summary-json", "FILE", "with --matches: the figures of all matches and of each, as JSON",
     command_line::keep_text<settings, &settings::summary_json>},
    {"--jobs", "K",
     "play up to K matches at a time, each in a network namespace\n"
     "of its own with its own port 8888 (default 1: one after\n"
     "another, on this machine's own loopback)",
     apply_jobs},
    {"--server", "'CMD ARGS'",
     "play against this program instead of the sparring server: any\n"
     "server that listens on 127.0.0.1:8888, started for each match\n"
     "(split at spaces); the agent's recorder plays, and the figures\n"
     "come from its recording",
     command_line::keep_text<settings, &settings::server>},
    {"--compare", "OTHER_AGENT",
     "with --matches and --record DIR: play OTHER_AGENT's recorder too\n"
     "on every seed (DIR/seed-S-other.jsonl), and compare each pair\n"
     "of recordings as match-compare does, a line a seed and a total",
     command_line::keep_text<settings, &settings::compare>},
    {"--listen-timeout", "SEC", "how long --server's program may take to listen (default 10)",
     apply_listen_timeout},
    {"--no-namespaces", nullptr, "play as though the machine allowed no network namespace",
     [](settings& s, const char*) -> const char* {
       s.no_namespaces = true;
       return nullptr;
     }},
    {"--help", nullptr, "this text, and the sparring server's options", nullptr},
};

// What the options say together, or why they do not go together.
std::string conflict(const settings& s) {
  if (s.matches) {
    for (const std::string& word : s.server_args) {
      std::string name = word.substr(0, word.find('='));
      if (name == "--transcript" || (name == "--report"))
        return name + " names one file for one match; with --matches, --record DIR keeps each";
    }
    if (!s.report.empty() && s.record.empty())
      return "--report with --matches needs --record DIR: each page is made from its recording";
  }
  if (!s.compare.empty() && (!s.matches || s.record.empty()))
    return "--compare needs --matches N and --record DIR: it keeps both recordings of each seed";
  if (!s.compare.empty() && !s.server.empty())
    return "--compare plays both agents on the sparring server's seeds, not with --server";
  if (!s.server.empty() && !s.server_args.empty())
    return "'" + s.server_args.front() +
           "' is the sparring server's; a server of your own takes its arguments in --server";
  if (!s.server.empty() && s.server.find_first_not_of(' ') == std::string::npos)
    return "--server names no command";
  if (s.row()) return "";
  // One match's files, the server's transcript among them.
  std::vector<command_line::named_file> outputs = {
      {s.record, "--record"}, {s.report, "--report"}, {s.summary_json, "--summary-json"}};
  for (std::size_t i = 0; i + 1 < s.server_args.size(); ++i)
    if (s.server_args[i] == "--transcript") outputs.push_back({s.server_args[i + 1], "--transcript"});
  return command_line::colliding_files({}, outputs);
}

}  // namespace

std::optional<settings> parse_settings(int argc, char** argv, bool& help) {
  command_line::reading<settings> r =
      command_line::parse<settings>(OPTIONS, argc, argv, std::size_t(argc), true);
  help = r.help;
  if (help) return std::nullopt;
  settings& s = r.settings;
  // The seed's words, where the runner passes them on, come where they
  // stood: after every word before them.
  for (std::string& word : r.words) s.server_args.push_back(std::move(word));
  // The sparring server's words are refused here, in the runner's name.
  if (r.error.empty() && s.server.empty()) r.error = sparring::command_line_fault(s.server_args);
  if (r.error.empty()) r.error = conflict(s);
  if (r.error.empty()) return s;
  command_line::refuse("match-runner", r.error);
  return std::nullopt;
}

void print_usage(std::FILE* to) {
  std::fputs(
      "usage: match-runner [--agent PATH] [--record FILE] [--report FILE] [SERVER OPTIONS...]\n"
      "       match-runner --matches N [--jobs K] [--agent PATH] [--record DIR] [--report DIR]\n"
      "                    [--summary-json FILE] [SERVER OPTIONS...]\n"
      "       match-runner --matches N --record DIR --compare OTHER_AGENT [--agent PATH] [...]\n"
      "       match-runner --server 'CMD ARGS' [--matches N] [--jobs K] [--agent PATH]\n"
      "                    [--record DIR] [--summary-json FILE]\n"
      "Plays an agent against the sparring server (or a server of your own):\n"
      "one match, or a row of them, recorded with the agent's recorder when\n"
      "--record is given.\n",
      to);
  command_line::print_options<settings>(to, OPTIONS, 20);
  std::fputs(
      "The agent's output is kept while a match runs; after it, match-runner\n"
      "shows its exit status, how many lines it printed, how many were \"timeout\"\n"
      "(its late steps), and its first other lines. An agent that exits before it\n"
      "connects stops the server at once. One match exits with the server's\n"
      "status; a row with 0 when every match kept to the protocol (against a\n"
      "server of your own: when the server and the agent exited 0), 1 when any\n"
      "did not, 2 for a bad command line or a program that cannot be found.\n"
      "\n"
      "Everything else goes to the sparring server:\n\n",
      to);
}

}  // namespace runner
