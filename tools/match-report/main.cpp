// match-report: one transcript (the sparring server's, a recording, or a
// replay's) as a self-contained HTML page.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/equipment/broken_pipes.h"
#include "tools/match-report/match_page.h"
#include "tools/match-report/page_digest.h"
#include "tools/transcript/same_file.h"

namespace {

constexpr const char* USAGE =
    "usage: match-report TRANSCRIPT -o FILE.html [--warn-ms M]\n"
    "  writes a page that shows the match: where it came from, every step's\n"
    "  times on a timeline, a histogram, the grids and every state.\n"
    "  --warn-ms M   draws the warning line at M ms of decision time (default 30)\n";

struct command {
  std::string transcript, output;
  double warn_ms = match_page::DEFAULT_WARN_MS;
};

bool parse_ms(std::string_view text, double& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out > 0;
}

// The command, or false after saying what is wrong with it.
bool parse(int argc, char** argv, command& c) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "-o" && has_value) {
      c.output = argv[++i];
    } else if (arg == "--warn-ms" && has_value) {
      if (!parse_ms(argv[++i], c.warn_ms)) return false;
    } else if (c.transcript.empty() && !arg.empty() && arg[0] != '-') {
      c.transcript = arg;
    } else {
      return false;
    }
  }
  return !c.transcript.empty() && !c.output.empty();
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  command c;
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (!parse(argc, argv, c)) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  if (transcript::same_file(c.output, c.transcript)) {
    std::fprintf(stderr, "match-report: %s\n", transcript::writes_over_input(c.output).c_str());
    return 2;
  }
  // The transcript is read one line at a time into what the page needs, so
  // that a match of any size costs about its page, not its file.
  match_page::page_digest digest;
  transcript::stream in(c.transcript);
  in.triples_in_records_only();  // the digest takes them from the records
  for (transcript::entry e; in.next(e);) digest.take(e);
  if (in.error()) {
    std::fprintf(stderr, "%s\n", transcript::describe(*in.error()).c_str());
    return 2;
  }
  if (in.cut()) std::fprintf(stderr, "%s\n", transcript::describe(*in.cut()).c_str());
  match_page::report_extras extras;
  extras.warn_ms = c.warn_ms;
  match_page::report_file page;
  if (!page.open(c.output) || !page.write(digest, extras)) {
    std::fprintf(stderr, "match-report: cannot write %s: %s\n", c.output.c_str(),
                 page.error().c_str());
    return 2;
  }
  return 0;
}
