// sparring-server: plays the server side of the step protocol against one
// agent on 127.0.0.1:8888, checks it, and says how it did.
#include <chrono>
#include <cstdio>
#include <random>

#include "tools/sparring/match.h"

namespace {

void cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "sparring-server: cannot write %s: %s\n", path.c_str(), why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sparring;
  bool help = false;
  std::optional<options> parsed = parse_options(argc, argv, help);
  if (help) {
    print_usage();
    return 0;
  }
  if (!parsed) return 2;
  options o = *parsed;
  if (!o.seed_given) o.seed = std::random_device{}();

  // Both files are made before the match, so that a path that cannot be
  // written costs no match.
  transcript_file log;
  if (!o.transcript.empty() && !log.open(o.transcript, o)) {
    cannot_write(o.transcript, log.error());
    return 2;
  }
  transcript::line_writer summary;
  if (!o.summary_json.empty() && !summary.open(o.summary_json)) {
    cannot_write(o.summary_json, summary.error());
    return 2;
  }

  match_report r = play_match(o, log);
  if (!r.setup_error.empty()) {
    std::fprintf(stderr, "sparring-server: %s\n", r.setup_error.c_str());
    return 2;
  }
  print_summary(o, r);
  if (summary.is_open() && !summary.write(summary_json(o, r)))
    cannot_write(o.summary_json, summary.error());
  return r.kept_protocol() ? 0 : 1;
}
