// NAME-replay TRANSCRIPT [--repeat N] [--warn-ms M] [--deadline-ms D]
// [--states A..B] [--json FILE] [--report FILE]: plays the states of a
// recorded match through the player NAME was built with, offline, and tells
// how long each decision took and what it chose.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "tools/equipment/broken_pipes.h"
#include "tools/match-report/match_page.h"
#include "tools/match-report/page_digest.h"
#include "tools/replay/summary.h"
#include "tools/transcript/same_file.h"

namespace {

using replay::settings;

void print_usage(const std::string& program) {
  std::printf(
      "usage: %s TRANSCRIPT [--repeat N] [--warn-ms M] [--deadline-ms D]\n"
      "       [--states A..B] [--json FILE] [--report FILE]\n"
      "\n"
      "Plays every state of TRANSCRIPT (a sparring server's --transcript, or a\n"
      "recording) through this player, each on a worker thread of its own with\n"
      "the view and the 40 ms deadline the agent gives it, and prints the\n"
      "decision's own time, the slowest states, and how the steps compare.\n"
      "Exit status: 0 when no state would time out and every step is in range,\n"
      "1 otherwise, 2 for a bad command line, a file it cannot write, or a\n"
      "transcript it cannot read or that holds no state.\n"
      "\n"
      "options (each also as --name=value):\n"
      "  --repeat N       run each state N times and take the median (default 1)\n"
      "  --warn-ms M      count the states slower than M ms (default 30)\n"
      "  --deadline-ms D  give each state D ms instead of 40 and judge it by them\n"
      "  --states A..B    play only the states A to B (or --states N: state N)\n"
      "  --json FILE      write the figures, and every state's, as one JSON object\n"
      "  --report FILE    write the match as a page to look at (HTML), with these times\n"
      "  --help           this text\n",
      program.c_str());
}

constexpr std::string_view OPTIONS[] = {"--repeat", "--warn-ms", "--deadline-ms", "--states",
                                        "--json",   "--report"};

bool known(std::string_view name) {
  for (std::string_view option : OPTIONS)
    if (name == option) return true;
  return false;
}

// A time in ms, above 0 and at most a minute; nullptr when it is one, else
// why not.
const char* milliseconds(const std::string& value, double& ms) {
  char* end = nullptr;
  ms = std::strtod(value.c_str(), &end);
  bool fits = !value.empty() && *end == '\0' && ms > 0 && ms <= 60000;
  return fits ? nullptr : "takes milliseconds, above 0";
}

// Applies one of OPTIONS; nullptr when the value will do, else why not.
const char* apply(settings& s, std::string_view name, const std::string& value) {
  if (name == "--repeat") {
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), s.repeat);
    bool fits = error == std::errc() && end == value.data() + value.size();
    return fits && s.repeat >= 1 && s.repeat <= 1000 ? nullptr : "takes a count from 1 to 1000";
  }
  if (name == "--warn-ms") return milliseconds(value, s.warn_ms);
  if (name == "--deadline-ms") return milliseconds(value, s.deadline_ms);
  if (name == "--states") {
    s.states = replay::parse_state_range(value);
    return s.states ? nullptr : "takes a range of state indexes, A..B with A <= B, or one index";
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

// What the replay adds to the match report's page: its own decision times,
// steps and result, which the page puts before the transcript's own marks,
// and what the player did on each state.
match_page::report_extras page_extras(const std::string& program, const settings& s,
                                      const std::vector<replay::state_timing>& timings,
                                      const replay::summary& r) {
  match_page::report_extras extras;
  for (const replay::state_timing& t : timings) {
    extras.decision_ms[t.index] = t.ms;
    extras.replay_steps[t.index] = t.step;
    if (t.sent == replay::sent_step::none && !t.threw) extras.replay_late.insert(t.index);
    extras.player[t.index] = replay::state_json(t);
  }
  extras.result = replay::result_text(r);
  extras.decision_source = "as " + program + " measured it" +
      (s.repeat > 1 ? " (each state's median of " + std::to_string(s.repeat) + " runs)" : "");
  extras.warn_ms = s.warn_ms;
  return extras;
}

std::string program_name(const char* argv0) {
  std::string_view path = argv0 ? argv0 : "replay";
  return std::string(path.substr(path.find_last_of('/') + 1));
}

void cannot_write(const std::string& program, const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), path.c_str(), why.c_str());
}

// The outputs asked for, made (empty) before the replay, so that a path that
// cannot be written costs no replay; false after saying why not. An output
// that is the transcript itself is refused before anything is written.
bool open_outputs(const std::string& program, const settings& s,
                  transcript::line_writer& json, match_page::report_file& page) {
  for (const std::string* output : {&s.json, &s.report})
    if (!output->empty() && transcript::same_file(*output, s.transcript)) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(),
                   transcript::writes_over_input(*output).c_str());
      return false;
    }
  if (!s.json.empty() && !json.open(s.json)) {
    cannot_write(program, s.json, json.error());
    return false;
  }
  if (!s.report.empty() && !page.open(s.report)) {
    cannot_write(program, s.report, page.error());
    return false;
  }
  return true;
}

// The figures and the page, each written whole and closed; false after
// naming each file that was not.
bool write_outputs(const std::string& program, const settings& s,
                   const replay::replayed& run, const replay::summary& r,
                   transcript::line_writer& json, match_page::report_file& page,
                   const match_page::page_digest& digest) {
  bool written = true;
  if (json.is_open() &&
      !(json.write(replay::summary_json(s, run.match, r, run.timings)) && json.close())) {
    cannot_write(program, s.json, json.error());
    written = false;
  }
  if (page.is_open() && !page.write(digest, page_extras(program, s, run.timings, r))) {
    cannot_write(program, s.report, page.error());
    written = false;
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  std::string program = program_name(argv[0]);
  bool help = false;
  std::optional<settings> s = parse(program, argc, argv, help);
  if (help) {
    print_usage(program);
    return 0;
  }
  if (!s) return 2;

  transcript::stream in(s->transcript);  // a file that cannot be opened makes no output
  transcript::line_writer json;
  match_page::report_file page;
  if (!in.error() && !open_outputs(program, *s, json, page)) return 2;
  replay::replayed run;
  // The page gathers what it draws as the lines go by, so that the replay
  // holds the page, not the match.
  match_page::page_digest digest;
  replay::line_reader to_page;
  if (page.is_open()) to_page = [&](const transcript::entry& e) { digest.take(e); };
  try {
    run = replay::replay_stream(in, s->plan(), to_page);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: cannot start a worker thread: %s\n", program.c_str(), e.what());
    return 2;
  }
  if (in.error()) {
    std::fprintf(stderr, "%s\n", transcript::describe(*in.error()).c_str());
    return 2;
  }
  if (in.cut()) std::fprintf(stderr, "%s\n", transcript::describe(*in.cut()).c_str());
  if (run.timings.empty() && s->states && run.states_read > 0) {
    std::fprintf(stderr, "%s: --states %s names no state of %s, which holds %d %s (see --help)\n",
                 program.c_str(), replay::range_text(*s->states).c_str(), s->transcript.c_str(),
                 run.states_read, run.states_read == 1 ? "state" : "states");
    return 2;
  }
  if (run.timings.empty()) {
    std::fprintf(stderr, "%s: no state to replay\n", s->transcript.c_str());
    return 2;
  }
  replay::summary r = replay::summarize(run, s->warn_ms);
  replay::print_summary(program, *s, run.match, r);
  if (!write_outputs(program, *s, run, r, json, page, digest)) return 2;
  return r.passed() ? 0 : 1;
}
