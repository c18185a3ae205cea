// sparring-server: plays the server side of the step protocol against one
// agent on 127.0.0.1:8888, checks it, and says how it did.
#include <chrono>
#include <cstdio>
#include <random>

#include "lib/equipment/broken_pipes.h"
#include "lib/match_report/match_report.h"
#include "lib/text/safe_text.h"
#include "link/wait_layer.h"
#include "programs/sparring/match.h"

namespace {

void cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "sparring-server: cannot write %s: %s\n", text::printable(path).c_str(),
               why.c_str());
}

// The match report's page of the match just played, with the server's own
// verdict on it; false after saying why there is none.
bool write_page(match_report::report_file& page, const sparring::options& o,
                const sparring::transcript_file& log, const sparring::match_summary& r) {
  auto read = transcript::read_text(log.kept(), o.report);
  if (auto* e = std::get_if<transcript::read_error>(&read)) {
    std::fprintf(stderr, "sparring-server: no report: %s\n", transcript::describe(*e).c_str());
    return false;
  }
  match_report::report_extras extras;
  extras.violations = r.violations;
  extras.result = sparring::result_text(r);
  if (page.write(std::get<transcript::match>(read), extras)) return true;
  cannot_write(o.report, page.error());
  return false;
}

// Every file asked for, written whole and closed; false after naming each
// one that was not (a transcript that stopped has said so as it stopped).
bool finish_files(const sparring::options& o, const sparring::match_summary& r,
                  sparring::transcript_file& log, transcript::line_writer& summary,
                  match_report::report_file& page) {
  bool written = log.close();
  if (summary.is_open() && !(summary.write(summary_json(o, r)) && summary.close())) {
    cannot_write(o.summary_json, summary.error());
    written = false;
  }
  if (page.is_open() && !write_page(page, o, log, r)) written = false;
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  using namespace sparring;
  bool help = false;
  std::optional<options> parsed = parse_options(argc, argv, help);
  if (help) {
    print_usage();
    return 0;
  }
  if (!parsed) return 2;
  options o = *parsed;
  // The server measures every step's latency, so it must itself wake the
  // moment a step arrives, busy machine or not; the agent asks for the same.
  wait_layer::request_prompt_wakeups();
  if (!o.seed_given) o.seed = std::random_device{}();
  if (o.print_match) {
    std::printf("%s\n", transcript::line_text(match_json(o)).c_str());
    if (std::fflush(stdout) == 0) return 0;
    std::perror("sparring-server: standard output");
    return 2;
  }

  // Every file is made before the match, so that a path that cannot be
  // written costs no match.
  transcript_file log;
  if (!o.transcript.empty() && !log.open(o.transcript)) {
    cannot_write(o.transcript, log.error());
    return 2;
  }
  transcript::line_writer summary;
  if (!o.summary_json.empty() && !summary.open(o.summary_json)) {
    cannot_write(o.summary_json, summary.error());
    return 2;
  }
  match_report::report_file page;
  if (!o.report.empty()) {
    if (!page.open(o.report)) {
      cannot_write(o.report, page.error());
      return 2;
    }
    log.keep_lines();  // the page is made of the transcript, read back
  }
  log.begin(o);

  match_summary r = play_match(o, log);
  if (r.no_agent) {
    std::printf("sparring-server: no agent connected within %g s\n", o.accept_timeout_s);
    return 1;
  }
  if (!r.setup_error.empty()) {
    std::fprintf(stderr, "sparring-server: %s\n", r.setup_error.c_str());
    return 2;
  }
  print_summary(o, r);
  if (!finish_files(o, r, log, summary, page)) return 2;
  return r.kept_protocol() ? 0 : 1;
}
