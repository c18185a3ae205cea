// match-series: what tools/play.sh --matches tells of its matches.
//   match-series line SUMMARY LATE
//   match-series total [--summary-json FILE] SUMMARY LATE [SUMMARY LATE ...]
// SUMMARY is a match's sparring server --summary-json, LATE the number of
// "timeout" lines its agent printed.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "tools/series/series.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: match-series line SUMMARY LATE\n"
               "       match-series total [--summary-json FILE] SUMMARY LATE [SUMMARY LATE ...]\n");
  return 2;
}

bool parse_count(std::string_view text, int& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= 0;
}

// The matches named by the words from `first` on, in pairs; false after
// saying why.
bool read_matches(int argc, char** argv, int first, std::vector<series::match_figures>& out) {
  if (first >= argc || (argc - first) % 2 != 0) return usage() == 0;
  for (int i = first; i < argc; i += 2) {
    int late = 0;
    if (!parse_count(argv[i + 1], late)) {
      std::fprintf(stderr, "match-series: '%s' is no count of late steps\n", argv[i + 1]);
      return false;
    }
    std::string why;
    std::optional<series::match_figures> m = series::read_match(argv[i], late, why);
    if (!m) {
      std::fprintf(stderr, "match-series: %s %s\n", argv[i], why.c_str());
      return false;
    }
    out.push_back(*m);
  }
  return true;
}

bool flushed() {
  if (std::fflush(stdout) == 0) return true;
  std::perror("match-series: standard output");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view what = argc > 1 ? argv[1] : "";
  std::vector<series::match_figures> all;
  if (what == "line") {
    if (argc != 4 || !read_matches(argc, argv, 2, all)) return 2;
    std::printf("%s\n", series::match_line(all.front()).c_str());
    return flushed() ? 0 : 2;
  }
  if (what != "total") return usage();
  int first = 2;
  std::string json_path;
  if (argc > 3 && std::string_view(argv[2]) == "--summary-json") {
    json_path = argv[3];
    first = 4;
  }
  if (!read_matches(argc, argv, first, all)) return 2;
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
