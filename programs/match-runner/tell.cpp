/*
 * Turns what a finished match leaves behind into terminal text, figures for a series, and a page.
 * The text side rests on each_line, which hands a file's lines to a callback one at a time, and
 * lines repeated to the terminal go through shown. The recording side reads with
 * transcript::read_file or digest_file; an unreadable recording gives an empty optional with `why`
 * set, or false after a message on stderr. Nothing is kept between calls, so each function opens
 * its file anew.
 */
#include "programs/match-runner/tell.h"

#include <fstream>
#include <functional>

#include "agent/step_rules.h"
#include "lib/match_report/match_report.h"
#include "lib/match_report/page_digest.h"
#include "lib/text/safe_text.h"
#include "lib/transcript/read.h"

namespace runner {
namespace {

// Each line of a file in turn, until `take` says it has had enough; a line
// longer than a terminal needs is cut, so that no output holds the runner.
constexpr std::size_t LONGEST_SHOWN = 1000;

void each_line(const std::string& file, const std::function<bool(const std::string&)>& take) {
  // A file that cannot be opened yields no lines and no error, so callers treat it like an empty
  // one: zero counts, empty text.
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // The cut follows a full getline, so the rest of a long line is dropped and does not come back
    // as a line of its own.
    if (line.size() > LONGEST_SHOWN) line.resize(LONGEST_SHOWN);
    if (!take(line)) return;
  }
}

constexpr std::size_t AGENT_LINES_SHOWN = 5;
// A server's output shown whole is shown this far, then counted.
constexpr std::size_t SERVER_LINES_SHOWN = 200;

struct counts {
  long lines = 0, timeouts = 0;
};

counts count_lines(const std::string& file) {
  counts c;
  each_line(file, [&](const std::string& line) {
    ++c.lines;
    // The comparison adds 1 or 0, and only a line that is exactly "timeout" counts; these lines
    // stay in the total of lines too.
    c.timeouts += line == "timeout";
    return true;
  });
  return c;
}

}  // namespace

std::string shown(const std::string& text) { return text::printable(text); }

std::string first_lines(const std::vector<std::string>& files, std::size_t most,
                        bool skip_timeouts) {
  std::string out;
  // Counted across all the files: if the first gives 3 lines and `most` is 5, the second can give
  // 2.
  std::size_t n = 0;
  for (const std::string& file : files)
    each_line(file, [&](const std::string& line) {
      // Tested before the line is used, so a full count also ends each later file at its first
      // line.
      if (n == most) return false;
      if (line.empty() || (skip_timeouts && line == "timeout")) return true;
      out += "  | " + shown(line) + "\n";
      ++n;
      return true;
    });
  return out;
}

std::string whole_text(const std::string& file) {
  std::string out;
  long n = 0;
  each_line(file, [&](const std::string& line) {
    // n keeps counting past the limit, so 250 lines give 200 shown and "(and 50 more lines)".
    if (std::size_t(++n) <= SERVER_LINES_SHOWN) out += shown(line) + "\n";
    return true;
  });
  if (std::size_t(n) > SERVER_LINES_SHOWN)
    out += "(and " + std::to_string(n - long(SERVER_LINES_SHOWN)) + " more lines)\n";
  return out;
}

int timeout_lines(const std::string& agent_output) {
  return int(count_lines(agent_output).timeouts);
}

std::string agent_report(int status, const std::string& agent_output,
                         const std::string& agent_errors) {
  // The printed count includes empty and "timeout" lines, which the excerpt below leaves out, so
  // it can be larger than the number of lines shown.
  counts c = count_lines(agent_output);
  return "agent: exit status " + std::to_string(status) + ", printed " + std::to_string(c.lines) +
         " lines (" + std::to_string(c.timeouts) + " \"timeout\")\n" +
         first_lines({agent_output, agent_errors}, AGENT_LINES_SHOWN, true);
}

std::optional<std::vector<series::recorded_late_step>> recorded_late_steps(
    const std::string& recording, std::string& why) {
  auto read = transcript::read_file(recording);
  if (auto* e = std::get_if<transcript::read_error>(&read)) {
    why = transcript::describe(*e);
    return std::nullopt;
  }
  std::vector<series::recorded_late_step> out;
  for (const transcript::step_record& s : std::get<transcript::match>(read).steps)
    if (s.late.value_or(false)) out.push_back({s.index, s.cause.value_or("")});
  return out;
}

std::optional<series::match_figures> recorded_figures(const std::string& recording,
                                                      std::uint32_t seed, std::string& why) {
  auto read = transcript::read_file(recording);
  if (auto* e = std::get_if<transcript::read_error>(&read)) {
    why = transcript::describe(*e);
    return std::nullopt;
  }
  const transcript::match& m = std::get<transcript::match>(read);
  series::match_figures f;
  f.seed = seed;
  // The violations and went_quiet fields are not filled in here, since only the recording is read.
  f.checked = false;
  f.options = transcript::line::object();
  f.states_sent = int(m.states.size());
  f.steps_answered = int(m.steps.size());
  std::vector<series::recorded_late_step> late;
  for (const transcript::step_record& s : m.steps) {
    if (s.late.value_or(false)) late.push_back({s.index, s.cause.value_or("")});
    // From the state's last byte to the step's send, as the agent saw them.
    const transcript::step_times& t = s.times;
    // A step lacking either time adds no figure, so overshoot_ms can be shorter than
    // steps_answered. A step sent 2 ms before the deadline gives -2, one sent 3 ms after it gives
    // 3.
    if (t.state_ms && t.sent_ms) f.overshoot_ms.push_back(*t.sent_ms - *t.state_ms - STEP_DEADLINE_MS);
  }
  f.late_steps = int(late.size());
  f.recorded_late = late;
  return f;
}

std::string violation_lines(const std::string& server_output) {
  std::string out;
  each_line(server_output, [&](const std::string& line) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The indentation is part of the prefix, so a change in how the server lays out its list must
    // be followed here.
    if (line.rfind("    - ", 0) == 0 || line.rfind("    (and ", 0) == 0) out += shown(line) + "\n";
    return true;
  });
  return out;
}

bool page_from_recording(const std::string& recording, const std::string& page) {
  std::optional<transcript::read_error> error, cut;
  match_report::page_digest digest = match_report::digest_file(recording, error, cut);
  // Only `error` stops the page; `cut` set on its own does not.
  if (error) {
    std::fprintf(stderr, "match-runner: no page: %s\n", transcript::describe(*error).c_str());
    return false;
  }
  match_report::report_file file;
  // write is tried only once open has succeeded, and file.error() explains whichever of the two
  // failed.
  if (!file.open(page) || !file.write(digest, match_report::report_extras{})) {
    std::fprintf(stderr, "match-runner: cannot write %s: %s\n", shown(page).c_str(),
                 file.error().c_str());
    return false;
  }
  return true;
}

}  // namespace runner
