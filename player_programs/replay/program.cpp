// NAME-replay TRANSCRIPT [options] [-- COMMAND...]: plays the states of a recorded match
// through the player NAME was built with, offline, and tells how long each
// decision took and what it chose.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "lib/equipment/broken_pipes.h"
#include "lib/match_report/match_report.h"
#include "lib/match_report/page_digest.h"
#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/text/safe_text.h"
#include "player_programs/replay/program.h"
#include "player_programs/replay/summary.h"

namespace {

using replay::settings;

const char* apply_repeat(settings& s, const char* v) {
  bool fits = command_line::whole_number(v, s.repeat) && s.repeat >= 1 && s.repeat <= 1000;
  return fits ? nullptr : "takes a count from 1 to 1000";
}

// --warn-ms and --deadline-ms: a time in ms, above 0 and at most a minute.
template <double settings::*MS>
const char* apply_ms(settings& s, const char* v) {
  bool fits = command_line::decimal_number(v, s.*MS) && s.*MS > 0 && s.*MS <= 60000;
  return fits ? nullptr : "takes milliseconds, above 0";
}

const char* apply_states(settings& s, const char* v) {
  s.states = replay::parse_state_range(v);
  return s.states ? nullptr : "takes a range of state indexes, A..B with A <= B, or one index";
}

constexpr command_line::option<settings> OPTIONS[] = {
    {"--repeat", "N", "run each state N times and take the median (default 1)", apply_repeat},
    {"--warn-ms", "M", "count the states slower than M ms (default 30)",
     apply_ms<&settings::warn_ms>},
    {"--deadline-ms", "D", "give each state D ms instead of 40 and judge it by them",
     apply_ms<&settings::deadline_ms>},
    {"--states", "A..B", "play only the states A to B (or --states N: state N)", apply_states},
    {"--json", "FILE", "write the figures, and every state's, as one JSON object",
     command_line::keep_text<settings, &settings::json>},
    {"--report", "FILE", "write the match as a page to look at (HTML), with these times",
     command_line::keep_text<settings, &settings::report>},
};

void print_usage(const std::string& program, const replay::player_extras& extras) {
  const std::string lead = "usage: " + program + " TRANSCRIPT ";
  std::printf(
      "%s%s%s\n"
      "\n"
      "Plays every state of TRANSCRIPT (a sparring server's --transcript, or a\n"
      "recording) through this player, each on a worker thread of its own with\n"
      "the view and the 40 ms deadline the agent gives it, and prints the\n"
      "decision's own time, the slowest states, and how the steps compare.\n"
      "Exit status: 0 when no state would time out and every step is in range,\n"
      "1 otherwise, 2 for a bad command line, a file it cannot write, or a\n"
      "transcript it cannot read or that holds no state.\n"
      "\n%s%s"
      "options (each also as --name=value):\n",
      lead.c_str(), command_line::synopsis<settings>(OPTIONS, lead.size()).c_str(),
      extras.synopsis.c_str(), extras.help.c_str(), extras.help.empty() ? "" : "\n");
  command_line::print_options<settings>(stdout, OPTIONS, 16);
}

// The settings, or nothing after saying why (to stderr); `help` when asked.
// Outputs that would overwrite each other or the transcript are refused
// here, before anything is written.
std::optional<settings> parse(const std::string& program, int argc, char** argv, bool& help) {
  command_line::reading<settings> r = command_line::parse<settings>(OPTIONS, argc, argv, 1);
  help = r.help;
  if (r.error.empty() && !help && r.words.empty()) r.error = "names no transcript";
  if (!r.error.empty()) {
    command_line::refuse(program, r.error);
    return std::nullopt;
  }
  if (help) return r.settings;
  settings& s = r.settings;
  s.transcript = r.words.front();
  const command_line::named_file inputs[] = {{s.transcript, "the transcript"}};
  const command_line::named_file outputs[] = {{s.json, "--json"}, {s.report, "--report"}};
  if (std::string why = command_line::colliding_files(inputs, outputs); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
    return std::nullopt;
  }
  return s;
}

// A state as the page shows what the replay made of it.
match_report::state_view view_of(const replay::state_timing& t) {
  match_report::state_view v;
  v.index = t.index;
  v.decision_ms = t.ms;
  v.headroom_ms = t.headroom_ms;
  v.step = t.step;
  v.late = replay::over_deadline(t);
  v.player = transcript::player_part(t.account);
  return v;
}

// What the replay adds to the match report's page: its own decision times,
// steps and result, which the page puts before the transcript's own marks,
// and what the player did on each state, read back from where the replay
// put its states aside.
match_report::report_extras page_extras(const std::string& program, const settings& s,
                                        text::spool& timings, const replay::summary& r,
                                        bool& unreadable) {
  match_report::report_extras extras;
  timings.rewind();
  extras.states = [&timings, &unreadable]() -> std::optional<match_report::state_view> {
    std::string text;
    if (unreadable || !timings.next(text)) return std::nullopt;
    std::optional<replay::state_timing> t = replay::timing_of_text(text);
    unreadable = !t;
    if (!t) return std::nullopt;
    return view_of(*t);
  };
  extras.replay = match_report::replay_verdict{std::size_t(r.states), r.over_deadline.size(),
                                               r.out_of_range.size(), r.headroom};
  extras.result = replay::result_text(r);
  extras.decision_source = "as " + program + " measured it" +
      (s.repeat > 1 ? " (each state's median of " + std::to_string(s.repeat) + " runs)" : "");
  extras.warn_ms = s.warn_ms;
  extras.decision_deadline_ms = s.deadline_ms;
  return extras;
}

// The name it was started as, as a terminal should show it: it leads every
// line the replay prints.
std::string program_name(const char* argv0) {
  std::string_view path = argv0 ? argv0 : "replay";
  return text::printable(path.substr(path.find_last_of('/') + 1));
}

void cannot_write(const std::string& program, const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(),
               text::printable(path).c_str(), why.c_str());
}

// The outputs asked for, made (empty) before the replay, so that a path that
// cannot be written costs no replay; false after saying why not.
bool open_outputs(const std::string& program, const settings& s,
                  transcript::line_writer& json, match_report::report_file& page) {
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

// What a replay puts aside as it plays, for the outputs it writes once
// every state is played: its states, the transcript's steps (for --json),
// and the page's digest (for --report).
struct put_aside {
  text::spool timings;
  transcript::step_spool steps;
  match_report::page_digest page;

  std::string error() const {
    if (!timings.error().empty()) return timings.error();
    if (!steps.error().empty()) return steps.error();
    return page.error();
  }
};

// Plays the transcript, each state summed as it is played, and puts aside
// on disk what the outputs asked for need, so that the replay holds a few
// numbers a state, not the match; false after saying why it could not go on.
bool play_all(const std::string& program, const settings& s, transcript::stream& in,
              bool json, bool page, replay::summing& summing, put_aside& aside,
              replay::replayed& run) {
  // A disk that cannot take what is put aside stops the replay at once.
  struct cannot_put_aside {};
  auto played = [&](const replay::state_timing& t) {
    summing.played(t);
    if ((json || page) && !aside.timings.add(replay::timing_text(t))) throw cannot_put_aside{};
  };
  auto read = [&](const transcript::entry& e) {
    summing.read(e);
    if (!((!json || aside.steps.take(e)) && (!page || aside.page.take(e)))) throw cannot_put_aside{};
  };
  try {
    run = replay::replay_stream(in, s.plan(), played, read);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: cannot start a worker thread: %s\n", program.c_str(), e.what());
    return false;
  } catch (const cannot_put_aside&) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text::printable(aside.error()).c_str());
    return false;
  }
  return true;
}

// The figures and the page, each written whole and closed; false after
// naming each file that was not.
bool write_outputs(const std::string& program, const settings& s, const replay::summary& r,
                   transcript::line_writer& json, match_report::report_file& page,
                   put_aside& aside) {
  bool written = true;
  if (json.is_open()) {
    std::string error;
    bool sent = true;  // every piece reached the file
    auto to_file = [&](std::string_view piece) { sent = json.write_text(piece) && sent; };
    bool whole = replay::write_summary_json(s, r, aside.timings, aside.steps, to_file, error);
    if (!whole) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), text::printable(error).c_str());
      written = false;
    } else if (!(sent && json.close())) {
      cannot_write(program, s.json, json.error());
      written = false;
    }
  }
  if (page.is_open()) {
    bool unreadable = false;
    match_report::report_extras extras = page_extras(program, s, aside.timings, r, unreadable);
    if (!page.write(aside.page, extras) || unreadable) {
      cannot_write(program, s.report,
                   unreadable ? "a state put aside does not read back" : page.error());
      written = false;
    }
  }
  return written;
}

}  // namespace

int replay::run_program(int argc, char** argv, const player_extras& extras) {
  equipment::ignore_broken_pipes();
  std::string program = program_name(argv[0]);
  bool help = false;
  std::optional<settings> s = parse(program, argc, argv, help);
  if (help) {
    print_usage(program, extras);
    return 0;
  }
  if (!s) return 2;

  transcript::stream in(s->transcript);  // a file that cannot be opened makes no output
  transcript::line_writer json;
  match_report::report_file page;
  if (!in.error() && !open_outputs(program, *s, json, page)) return 2;
  if (extras.start && !in.error()) {
    if (std::string why = extras.start(); !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
      return 2;
    }
  }
  replay::replayed run;
  replay::summing summing(s->warn_ms);
  put_aside aside;
  bool played = play_all(program, *s, in, json.is_open(), page.is_open(), summing, aside, run);
  if (extras.finish) extras.finish();
  if (!played) return 2;
  if (in.error()) {
    std::fprintf(stderr, "%s\n", transcript::describe(*in.error()).c_str());
    return 2;
  }
  if (in.cut()) std::fprintf(stderr, "%s\n", transcript::describe(*in.cut()).c_str());
  replay::summary r = summing.done(run.states_read);
  if (r.states == 0 && s->states && run.states_read > 0) {
    std::fprintf(stderr, "%s: --states %s names no state of %s, which holds %d %s (see --help)\n",
                 program.c_str(), replay::range_text(*s->states).c_str(),
                 text::printable(s->transcript).c_str(),
                 run.states_read, run.states_read == 1 ? "state" : "states");
    return 2;
  }
  if (r.states == 0) {
    std::fprintf(stderr, "%s: no state to replay\n", text::printable(s->transcript).c_str());
    return 2;
  }
  replay::print_summary(program, *s, run.match, r, summing.first_states());
  // A summary that did not reach standard output is a failed run: its
  // outputs keep what they had.
  if (!equipment::printed_whole(stdout)) {
    std::fprintf(stderr, "%s: standard output: %s\n", program.c_str(), std::strerror(errno));
    return 2;
  }
  if (!write_outputs(program, *s, r, json, page, aside)) return 2;
  return r.passed() ? 0 : 1;
}
