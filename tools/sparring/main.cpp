// sparring-server: plays the server side of the step protocol against one
// agent on 127.0.0.1:8888, checks it, and says how it did.
#include <chrono>
#include <cstdio>
#include <random>

#include "tools/sparring/match.h"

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

  transcript log;
  if (!o.transcript.empty() && !log.open(o.transcript)) {
    std::fprintf(stderr, "sparring-server: cannot write %s\n", o.transcript.c_str());
    return 2;
  }
  match_report r = play_match(o, log);
  if (!r.setup_error.empty()) {
    std::fprintf(stderr, "sparring-server: %s\n", r.setup_error.c_str());
    return 2;
  }
  print_summary(o, r);
  if (!o.summary_json.empty() && !write_summary_json(o.summary_json, r))
    std::fprintf(stderr, "sparring-server: cannot write %s\n", o.summary_json.c_str());
  return r.kept_protocol() ? 0 : 1;
}
