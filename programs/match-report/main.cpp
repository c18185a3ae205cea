// match-report: one transcript (the sparring server's, a recording, or a
// replay's) as a self-contained HTML page.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "lib/equipment/broken_pipes.h"
#include "lib/match_report/match_report.h"
#include "lib/match_report/page_digest.h"
#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/text/safe_text.h"

namespace {

// What the command line asks for. An empty output means no -o was given, which parse turns into an
// error.
struct command {
  std::string transcript, output;
  double warn_ms = match_report::DEFAULT_WARN_MS;
};

// Null accepts the value, a text is the complaint. The number goes straight into the command
// before its range is checked, so 0 is refused even if it parses.
const char* apply_warn_ms(command& c, const char* v) {
  bool fits = command_line::decimal_number(v, c.warn_ms) && c.warn_ms > 0;
  return fits ? nullptr : "takes milliseconds, above 0";
}

// The 30 in the help text is written by hand: a change of DEFAULT_WARN_MS has to be repeated here.
constexpr command_line::option<command> OPTIONS[] = {
    {"-o", "FILE.html", "the page to write",
     command_line::keep_text<command, &command::output>},
    {"--warn-ms", "M", "draws the warning line at M ms of decision time (default 30)",
     apply_warn_ms},
};

void print_usage() {
  std::fputs(
      "usage: match-report TRANSCRIPT -o FILE.html [--warn-ms M]\n"
      "  writes a page that shows the match: where it came from, every step's\n"
      "  times on a timeline, a histogram, the grids and every state.\n",
      stdout);
  command_line::print_options<command>(stdout, OPTIONS, 13);
}

// The command, or nothing after saying what is wrong with it (to stderr);
// `help` when asked.
std::optional<command> parse(int argc, char** argv, bool& help) {
  command_line::reading<command> r = command_line::parse<command>(OPTIONS, argc, argv, 1);
  help = r.help;
  // The first complaint wins, so an error from the reading above is kept. Asking for help lifts
  // both requirements.
  if (r.error.empty() && !help && r.words.empty()) r.error = "names no transcript";
  if (r.error.empty() && !help && r.settings.output.empty()) r.error = "names no page (-o)";
  if (!r.error.empty()) {
    command_line::refuse("match-report", r.error);
    return std::nullopt;
  }
  // Without help, the checks above guarantee at least one word, which front() needs.
  if (!help) r.settings.transcript = r.words.front();
  return r.settings;
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  bool help = false;
  std::optional<command> parsed = parse(argc, argv, help);
  // Tested before the result: with --help beside a bad option, parse gives nothing, yet the usage
  // is still printed and the status is 0.
  if (help) {
    print_usage();
    return 0;
  }
  if (!parsed) return 2;
  const command& c = *parsed;
  const command_line::named_file inputs[] = {{c.transcript, "the transcript"}};
  const command_line::named_file outputs[] = {{c.output, "-o"}};
  // Checked before either file is opened, so that writing the page cannot overwrite the transcript
  // it is made from.
  if (std::string why = command_line::colliding_files(inputs, outputs); !why.empty()) {
    std::fprintf(stderr, "match-report: %s\n", why.c_str());
    return 2;
  }
  std::optional<transcript::read_error> error, cut;
  match_report::page_digest digest = match_report::digest_file(c.transcript, error, cut);
  if (error) {
    std::fprintf(stderr, "%s\n", transcript::describe(*error).c_str());
    return 2;
  }
  if (!digest.error().empty()) {
    std::fprintf(stderr, "match-report: %s\n", text::printable(digest.error()).c_str());
    return 2;
  }
  // Unlike the two errors above, a cut is only a warning: the page is still made from the digest.
  if (cut) std::fprintf(stderr, "%s\n", transcript::describe(*cut).c_str());
  match_report::report_extras extras;
  extras.warn_ms = c.warn_ms;
  match_report::report_file page;
  // write runs only once open has succeeded; whichever fails, page.error() gives the reason.
  if (!page.open(c.output) || !page.write(digest, extras)) {
    std::fprintf(stderr, "match-report: cannot write %s: %s\n",
                 text::printable(c.output).c_str(),
                 page.error().c_str());
    return 2;
  }
  return 0;
}
