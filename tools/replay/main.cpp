// NAME-replay TRANSCRIPT [--repeat N] [--warn-ms M] [--json FILE]
// [--report FILE]: plays
// the states of a recorded match through the player NAME was built with,
// offline, and tells how long each decision took and what it chose.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "tools/match-report/match_page.h"
#include "tools/replay/summary.h"

namespace {

using replay::settings;

void print_usage(const std::string& program) {
  std::printf(
      "usage: %s TRANSCRIPT [--repeat N] [--warn-ms M] [--json FILE] [--report FILE]\n"
      "\n"
      "Plays every state of TRANSCRIPT (a sparring server's --transcript, or a\n"
      "recording) through this player, each on a worker thread of its own with\n"
      "the view and the 40 ms deadline the agent gives it, and prints the\n"
      "decision's own time, the slowest states, and how the steps compare.\n"
      "Exit status: 0 when no state would time out and every step is in range,\n"
      "1 otherwise, 2 for a bad command line or a transcript it cannot read.\n"
      "\n"
      "options (each also as --name=value):\n"
      "  --repeat N     run each state N times and take the median (default 1)\n"
      "  --warn-ms M    count the states slower than M ms (default 30)\n"
      "  --json FILE    write the figures as one JSON object\n"
      "  --report FILE  write the match as a page to look at (HTML), with these times\n"
      "  --help         this text\n",
      program.c_str());
}

constexpr std::string_view OPTIONS[] = {"--repeat", "--warn-ms", "--json", "--report"};

bool known(std::string_view name) {
  for (std::string_view option : OPTIONS)
    if (name == option) return true;
  return false;
}

// Applies one of OPTIONS; nullptr when the value will do, else why not.
const char* apply(settings& s, std::string_view name, const std::string& value) {
  if (name == "--repeat") {
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), s.repeat);
    bool fits = error == std::errc() && end == value.data() + value.size();
    return fits && s.repeat >= 1 && s.repeat <= 1000 ? nullptr : "takes a count from 1 to 1000";
  }
  if (name == "--warn-ms") {
    char* end = nullptr;
    s.warn_ms = std::strtod(value.c_str(), &end);
    bool fits = !value.empty() && *end == '\0' && s.warn_ms > 0 && s.warn_ms <= 60000;
    return fits ? nullptr : "takes milliseconds, above 0";
  }
  (name == "--json" ? s.json : s.report) = value;
  return nullptr;
}

// The settings, or nothing after saying why (to stderr); `help` when asked.
std::optional<settings> parse(const std::string& program, int argc, char** argv, bool& help) {
  settings s;
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), why.c_str());
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    std::string_view name = word.substr(0, word.find('='));
    if (name == "--help" || name == "-h") {
      help = true;
      return s;
    }
    if (word.empty() || word[0] != '-') {
      if (!s.transcript.empty()) return refuse("unexpected argument '" + std::string(word) + "'");
      s.transcript = word;
      continue;
    }
    if (!known(name)) return refuse("unknown option " + std::string(name));
    std::string value;  // --name=value or --name value
    if (name.size() < word.size()) {
      value = word.substr(name.size() + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return refuse(std::string(name) + " needs a value");
    }
    if (const char* why = apply(s, name, value)) return refuse(std::string(name) + " " + why);
  }
  if (s.transcript.empty()) return refuse("names no transcript");
  return s;
}

// What the replay adds to the match report's page: its own decision times.
match_page::report_extras page_extras(const std::string& program, const settings& s,
                                      const std::vector<replay::state_timing>& timings) {
  match_page::report_extras extras;
  for (const replay::state_timing& t : timings) extras.decision_ms[t.index] = t.ms;
  extras.decision_source = "as " + program + " measured it" +
      (s.repeat > 1 ? " (each state's median of " + std::to_string(s.repeat) + " runs)" : "");
  extras.warn_ms = s.warn_ms;
  return extras;
}

std::string program_name(const char* argv0) {
  std::string_view path = argv0 ? argv0 : "replay";
  return std::string(path.substr(path.find_last_of('/') + 1));
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = program_name(argv[0]);
  bool help = false;
  std::optional<settings> s = parse(program, argc, argv, help);
  if (help) {
    print_usage(program);
    return 0;
  }
  if (!s) return 2;

  auto read = transcript::read_file(s->transcript);
  if (auto* e = std::get_if<transcript::read_error>(&read)) {
    std::fprintf(stderr, "%s\n", transcript::describe(*e).c_str());
    return 2;
  }
  transcript::line_writer json;
  if (!s->json.empty() && !json.open(s->json)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), s->json.c_str(),
                 json.error().c_str());
    return 2;
  }
  match_page::report_file page;
  if (!s->report.empty() && !page.open(s->report)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), s->report.c_str(),
                 page.error().c_str());
    return 2;
  }
  const transcript::match& m = std::get<transcript::match>(read);
  std::vector<replay::state_timing> timings;
  try {
    timings = replay::replay_states(m, s->repeat);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: cannot start a worker thread: %s\n", program.c_str(), e.what());
    return 2;
  }
  replay::summary r = replay::summarize(m, timings, s->warn_ms);
  replay::print_summary(program, *s, m, r);
  if (json.is_open() && !json.write(replay::summary_json(*s, r, timings)))
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), s->json.c_str(),
                 json.error().c_str());
  if (page.is_open() && !page.write(m, page_extras(program, *s, timings)))
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), s->report.c_str(),
                 page.error().c_str());
  return r.passed() ? 0 : 1;
}
