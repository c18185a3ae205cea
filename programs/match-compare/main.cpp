// match-compare A B: two runs of players over the same states (recordings,
// or a replay's --json) side by side: which steps changed, how their times
// moved, and, with a baseline, which changes are only noise.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "lib/equipment/broken_pipes.h"
#include "lib/match_compare/compare_page.h"
#include "lib/match_compare/json_report.h"
#include "lib/match_compare/outcomes.h"
#include "lib/match_compare/run_reader.h"
#include "lib/match_compare/text_report.h"
#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/text/safe_text.h"
#include "lib/transcript/lines.h"

namespace {

// Turns a command line into one comparison and an exit status. Arguments are parsed into a
// command, the outputs are opened, the runs are read side by side, and compare_and_write then
// compares them, prints the text report and fills the outputs. The writers for JSON and page
// belong to main and are passed by reference through opening and writing, so whether one is open
// also records that its option was given. Exit status 2 is returned as soon as a step fails; 0 or
// 1 is decided last, by whether a threshold was passed.
const char* const PROGRAM = "match-compare";

// An empty string stands for an option that was not given; the later steps test for that. The two
// runs are filled in by parse from the plain words, the rest by the handlers in OPTIONS.
struct command {
  std::string a, b, baseline, json, report;
  compare::thresholds limits;
};

// The limit to set is a template argument, so one body serves several count options. A handler
// returns nullptr when it took the value, or the words that say what the option accepts.
template <std::optional<std::size_t> compare::thresholds::*LIMIT>
const char* apply_count(command& c, const char* v) {
  std::size_t n = 0;
  if (!command_line::whole_number(v, n)) return "takes a count, 0 or more";
  // The limit is an optional, so a given 0 stays apart from no limit at all: "--max-late 0" stores
  // 0, while leaving the option out stores nothing.
  c.limits.*LIMIT = n;
  return nullptr;
}

template <std::optional<double> compare::thresholds::*LIMIT>
const char* apply_slower(command& c, const char* v) {
  double ms = 0;
  // The range is tested only once the text has parsed, and both ends are allowed: 0 and 60000
  // pass, 60000.5 and -1 are refused. A NaN would fail the first comparison and be refused too.
  bool fits = command_line::decimal_number(v, ms) && ms >= 0 && ms <= 60000;
  if (!fits) return "takes milliseconds from 0 to 60000";
  c.limits.*LIMIT = ms;
  return nullptr;
}

constexpr command_line::option<command> OPTIONS[] = {
    {"--baseline", "C", "A's player run again on these states: where C and A differ is noise",
     command_line::keep_text<command, &command::baseline>},
    {"--json", "FILE", "write the comparison as one JSON object",
     command_line::keep_text<command, &command::json>},
    {"--report", "FILE", "write the comparison as a page to look at (HTML)",
     command_line::keep_text<command, &command::report>},
    {"--max-differing", "N", "exit 1 when more than N stable states got another step",
     apply_count<&compare::thresholds::max_differing>},
    {"--max-slower-ms", "X",
     "exit 1 when B's median decision time is over A's by more than X ms\n"
     "(by the low end of its 95 % interval: across runs with --baseline)",
     apply_slower<&compare::thresholds::max_slower_ms>},
    {"--max-slower-p99-ms", "X", "the same for B's p99 decision time",
     apply_slower<&compare::thresholds::max_slower_p99_ms>},
    {"--by-size", nullptr,
     "judge the time thresholds on each band of state sizes (triple\n"
     "counts) as well as on all the states",
     [](command& c, const char*) -> const char* {
       // A plain switch: the table gives it no value name, so the handler ignores its second
       // argument and cannot refuse.
       c.limits.by_size = true;
       return nullptr;
     }},
    {"--max-late", "N", "exit 1 when B was late more than N times",
     apply_count<&compare::thresholds::max_late>},
};

void print_usage() {
  // The lead is kept as a string because its length goes to synopsis along with the options. The
  // synopsis is printed as an argument, not as part of the format, so a percent sign in it would
  // do no harm.
  const std::string lead = "usage: match-compare A B ";
  std::printf(
      "%s%s\n"
      "\n"
      "Compares two runs of players over the same states: each a recording\n"
      "(NAME-recorder) or a replay's --json (NAME-replay --json). Prints which\n"
      "states got another step, both runs' decision times and headroom with the\n"
      "difference B - A and its 95 %% interval, the late steps, the offers and\n"
      "the notes. Exit status: 0, or 1 when a threshold given is passed; 2 for a\n"
      "bad command line, a file it cannot read or write, or runs of different\n"
      "states.\n"
      "\n"
      "options (each also as --name=value):\n",
      lead.c_str(), command_line::synopsis<command>(OPTIONS, lead.size()).c_str());
  command_line::print_options<command>(stdout, OPTIONS, 21);
}

// Gives nothing after an error, which has then already been told to the user. With help asked for,
// the settings come back without A and B, so the caller has to look at help before using them.
std::optional<command> parse(int argc, char** argv, bool& help) {
  command_line::reading<command> r = command_line::parse<command>(OPTIONS, argc, argv, 2);
  help = r.help;
  // An earlier error is kept rather than overwritten, and help needs no runs: "match-compare
  // --help" is accepted with no words at all.
  if (r.error.empty() && !help && r.words.size() < 2) r.error = "takes two runs, A and B";
  if (!r.error.empty()) {
    command_line::refuse(PROGRAM, r.error);
    return std::nullopt;
  }
  if (help) return r.settings;
  r.settings.a = r.words[0];
  r.settings.b = r.words[1];
  return r.settings;
}

// Every line said holds names from outside (files, players): printable.
void say(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, text::printable(text).c_str());
}

// The outputs, made (empty) before any run is read; false after saying why
// not. An output that is one of the runs, or both outputs one file, is
// refused before anything is written.
bool open_outputs(const command& c, transcript::line_writer& json, compare::page_file& page) {
  const command_line::named_file inputs[] = {{c.a, "run A"}, {c.b, "run B"}, {c.baseline, "the baseline"}};
  const command_line::named_file outputs[] = {{c.json, "--json"}, {c.report, "--report"}};
  if (std::string why = command_line::colliding_files(inputs, outputs); !why.empty()) {
    say(why);
    return false;
  }
  // Only an output that was named is opened. The other writer stays closed, and write_outputs
  // later takes that as the sign to leave it alone.
  if (!c.json.empty() && !json.open(c.json)) {
    say("cannot write " + c.json + ": " + json.error());
    return false;
  }
  if (!c.report.empty() && !page.open(c.report)) {
    say("cannot write " + c.report + ": " + page.error());
    return false;
  }
  return true;
}

using read_result = std::variant<compare::run, compare::unreadable>;

// The runs, each read on a thread of its own, since reading is most of a
// comparison's time; one after another where no thread can be started.
std::vector<read_result> read_all(const std::vector<std::string>& paths,
                                  compare::reading wanted) {
  // Sized in full before a thread starts: each reader assigns to its own slot, so no lock is
  // needed, and the vector must not grow while they run. Results keep the order of the paths,
  // whichever reader ends first.
  std::vector<read_result> results(paths.size());
  std::vector<std::thread> readers;
  std::size_t started = 0;
  try {
    // The index is captured by value, since the loop goes on changing it, while paths and results
    // are shared by reference. It rises only after a thread has started, so if the second of three
    // cannot start, it stays at 1 and the loop below reads paths 1 and 2.
    for (; started < paths.size(); ++started)
      readers.emplace_back([&, started] { results[started] = compare::read_run(paths[started], wanted); });
  } catch (const std::system_error&) {
    // what was not started is read here
  }
  for (std::size_t i = started; i < paths.size(); ++i) results[i] = compare::read_run(paths[i], wanted);
  // Every started thread must be joined before the return: the readers still use this function's
  // locals, and destroying a joinable thread ends the program.
  for (std::thread& t : readers) t.join();
  return results;
}

// Unwraps one read result, or says why it cannot be used and gives nothing. A run it returns has
// at least one state, which states_words relies on.
std::optional<compare::run> checked(const std::string& path, read_result&& r) {
  if (auto* bad = std::get_if<compare::unreadable>(&r)) {
    std::fprintf(stderr, "%s\n", text::printable(bad->what).c_str());
    return std::nullopt;
  }
  compare::run& run = std::get<compare::run>(r);
  // A last line cut short is only reported; the run is still compared with the states that were
  // read.
  if (run.cut) std::fprintf(stderr, "%s\n", text::printable(*run.cut).c_str());
  if (run.states.empty()) {
    std::fprintf(stderr, "%s: no state to compare\n", text::printable(path).c_str());
    return std::nullopt;
  }
  return std::move(run);
}

// "states 0 to 7"
std::string states_words(const compare::run& r) {
  // Needs a run that is not empty. As states are kept rising by index, the first and the last give
  // the range, though indexes between them may be absent.
  return "states " + std::to_string(r.states.front().index) + " to " +
         std::to_string(r.states.back().index);
}

// The text report, each of its lines printable: file names and players'
// words come from outside. False when standard output cannot take it.
bool print_report(const compare::comparison& cmp, const std::vector<std::string>& passed) {
  char* text = nullptr;
  std::size_t size = 0;
  // The report is first written to memory, so that it can be cleaned line by line before it
  // reaches standard output.
  std::FILE* memory = open_memstream(&text, &size);
  if (!memory) return false;
  compare::print_comparison(memory, cmp, passed);
  // The stream is closed before text and size are read, as they are only settled by a flush or
  // close. The buffer outlives the stream and is freed below.
  bool made = std::fclose(memory) == 0;
  std::string_view rest(text ? text : "", made ? size : 0);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    // The newline is left out of what is made printable and put back afterwards. A last line
    // without one gets one too, since find then gives npos and the whole rest is taken.
    std::string shown = text::printable(rest.substr(0, end)) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  std::free(text);
  return made && equipment::printed_whole(stdout);
}

// The JSON carries the matches' outcomes when either run has one beside it.
bool write_outputs(const command& c, const compare::comparison& cmp,
                   const std::vector<std::string>& passed, const compare::outcomes& reported,
                   transcript::line_writer& json, compare::page_file& page) {
  bool written = true;
  transcript::line report;
  if (json.is_open()) {
    report = compare::comparison_json(cmp, passed);
    if (reported.any()) report["outcome"] = compare::outcomes_json(reported);
  }
  // Close is part of the test, because buffered data may fail only there. A failure here does not
  // stop the page from being tried, so both problems are told in one go.
  if (json.is_open() && !(json.write(report) && json.close())) {
    say("cannot write " + c.json + ": " + json.error());
    written = false;
  }
  if (page.is_open() && !page.write(cmp, passed)) {
    say("cannot write " + c.report + ": " + page.error());
    written = false;
  }
  return written;
}

// The comparison and its outputs, once the runs are read; what the exit
// status is.
int compare_and_write(const command& c, const compare::run& a, const compare::run& b,
                      const std::optional<compare::run>& baseline, transcript::line_writer& json,
                      compare::page_file& page) {
  // A null pointer tells compare_runs that there is no baseline.
  std::variant<compare::comparison, compare::refusal> compared =
      compare::compare_runs(a, b, baseline ? &*baseline : nullptr);
  if (auto* refused = std::get_if<compare::refusal>(&compared)) {
    say(refused->what);
    return 2;
  }
  const compare::comparison& cmp = std::get<compare::comparison>(compared);
  // Nothing compared passes no threshold: it says nothing of the runs.
  if (cmp.states.empty()) {
    say("run A (" + states_words(a) + ") and run B (" + states_words(b) +
        ") hold no state in common");
    return 2;
  }
  // Tests whether a limit was given, not its value, so a limit of 0 counts. Without paired times
  // the comparison has nothing to judge it by, and status 2 keeps that from looking like a pass.
  if ((c.limits.max_slower_ms || c.limits.max_slower_p99_ms) && !cmp.decision.paired) {
    say("--max-slower-ms needs decision times, and " + c.a + " and " + c.b +
        " hold none for the same state");
    return 2;
  }
  // This list is the single verdict: the text, the JSON and the page all receive it, and the exit
  // status below follows from it.
  std::vector<std::string> passed = compare::thresholds_passed(cmp, c.limits);
  if (!print_report(cmp, passed)) {
    say(std::string("standard output: ") + std::strerror(errno));
    return 2;
  }
  compare::outcomes reported = compare::outcomes_beside(c.a, c.b);
  if (reported.any()) {
    std::printf("%s\n", text::printable(compare::outcome_line(reported)).c_str());
    if (!equipment::printed_whole(stdout)) {
      say(std::string("standard output: ") + std::strerror(errno));
      return 2;
    }
  }
  // A failed output outranks the verdict: the status is 2 even when a threshold was passed.
  if (!write_outputs(c, cmp, passed, reported, json, page)) return 2;
  return passed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  bool help = false;
  std::optional<command> c = parse(argc, argv, help);
  if (help) {
    print_usage();
    return 0;
  }
  if (!c) return 2;
  transcript::line_writer json;
  compare::page_file page;
  if (!open_outputs(*c, json, page)) return 2;
  std::vector<std::string> paths = {c->a, c->b};
  if (!c->baseline.empty()) paths.push_back(c->baseline);
  // The steps' timelines are only the page's.
  std::vector<read_result> read = read_all(paths, compare::reading{!c->report.empty()});
  // The slots follow the order of paths: A, B, then the baseline. Problems are therefore reported
  // in that order, and a bad A ends the program before B's are told.
  std::optional<compare::run> a = checked(c->a, std::move(read[0]));
  if (!a) return 2;
  std::optional<compare::run> b = checked(c->b, std::move(read[1]));
  if (!b) return 2;
  std::optional<compare::run> baseline;
  // The third slot exists only when a baseline was named, so the name is tested before read[2] is
  // touched. The assignment sits inside the condition to store the run and test it at once.
  if (!c->baseline.empty() && !(baseline = checked(c->baseline, std::move(read[2])))) return 2;
  try {
    return compare_and_write(*c, *a, *b, baseline, json, page);
  } catch (const compare::aside_lost& lost) {
    say("cannot read back the states put aside: " + lost.what);
    return 2;
  }
}
