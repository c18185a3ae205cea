// match-series: what tools/play.sh --matches tells of its matches.
//   match-series line SUMMARY LATE
//   match-series total [--summary-json FILE] SUMMARY LATE [SUMMARY LATE ...]
// SUMMARY is a match's sparring server --summary-json, LATE the number of
// "timeout" lines its agent printed.
#include <algorithm>
#include <cstdio>

#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/transcript/safe_text.h"
#include "programs/match-series/series.h"

namespace {

struct command {
  std::string json_path;
};

constexpr command_line::option<command> OPTIONS[] = {
    {"--summary-json", "FILE", "total also writes its figures as one JSON object",
     command_line::keep_text<command, &command::json_path>},
};

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "usage: match-series line SUMMARY LATE\n"
               "       match-series total %s SUMMARY LATE [SUMMARY LATE ...]\n",
               command_line::synopsis<command>(OPTIONS).c_str());
  command_line::print_options<command>(to, OPTIONS, 20);
}

// The usage, then what is wrong (if anything more is to be said).
int usage(const std::string& why = "") {
  print_usage(stderr);
  if (!why.empty()) std::fprintf(stderr, "match-series: %s\n", why.c_str());
  return 2;
}

// The matches named by `words` after the first, in pairs; false after
// saying why.
bool read_matches(const std::vector<std::string>& words,
                  std::vector<series::match_figures>& out) {
  if (words.size() < 3 || words.size() % 2 == 0) return usage() == 0;
  for (std::size_t i = 1; i < words.size(); i += 2) {
    const std::string &summary = words[i], &late_text = words[i + 1];
    int late = 0;
    if (!command_line::whole_number(late_text, late) || late < 0) {
      std::fprintf(stderr, "match-series: '%s' is no count of late steps\n", late_text.c_str());
      return false;
    }
    std::string why;
    std::optional<series::match_figures> m = series::read_match(summary, late, why);
    if (!m) {
      std::fprintf(stderr, "match-series: %s %s\n", transcript::printable(summary).c_str(),
                   why.c_str());
      return false;
    }
    out.push_back(*m);
  }
  return true;
}

// Why --summary-json cannot be written as asked: it is one of the
// summaries (`words` after the first, in pairs with their late counts).
std::string colliding_files(const std::vector<std::string>& words, const std::string& json_path) {
  std::vector<command_line::named_file> summaries;
  for (std::size_t i = 1; i < words.size(); i += 2) summaries.push_back({words[i], "a summary it reads"});
  const command_line::named_file outputs[] = {{json_path, "--summary-json"}};
  return command_line::colliding_files(summaries, outputs);
}

bool flushed() {
  if (std::fflush(stdout) == 0) return true;
  std::perror("match-series: standard output");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  command_line::reading<command> r =
      command_line::parse<command>(OPTIONS, argc, argv, std::size_t(argc));
  if (r.help) {
    print_usage(stdout);
    return flushed() ? 0 : 2;
  }
  if (!r.error.empty()) return usage(r.error);
  const std::vector<std::string>& words = r.words;
  const std::string& json_path = r.settings.json_path;
  std::string what = words.empty() ? "" : words.front();
  std::vector<series::match_figures> all;
  if (what == "line") {
    if (words.size() != 3 || !json_path.empty()) return usage();
    if (!read_matches(words, all)) return 2;
    std::printf("%s\n", series::match_line(all.front()).c_str());
    return flushed() ? 0 : 2;
  }
  if (what != "total") return usage();
  if (std::string why = colliding_files(words, json_path); !why.empty()) {
    std::fprintf(stderr, "match-series: %s\n", why.c_str());
    return 2;
  }
  if (!read_matches(words, all)) return 2;
  transcript::line_writer json;
  if (!json_path.empty() && !json.open(json_path)) {
    std::fprintf(stderr, "match-series: cannot write %s: %s\n", json_path.c_str(),
                 json.error().c_str());
    return 2;
  }
  series::print_total(all);
  if (json.is_open() && !json.write(series::total_json(all))) {
    std::fprintf(stderr, "match-series: cannot write %s: %s\n", json_path.c_str(),
                 json.error().c_str());
    return 2;
  }
  if (!flushed()) return 2;
  bool kept = std::all_of(all.begin(), all.end(), [](const auto& m) { return m.kept_protocol(); });
  return kept ? 0 : 1;
}
