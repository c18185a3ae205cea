// match-series: what tools/play.sh --matches tells of its matches, and the
// total of a series played in parts (the tasks of a job array).
//   match-series line SUMMARY LATE
//   match-series total [--summary-json FILE] [--seed S --matches N] SUMMARY LATE ...
//   match-series total --parts [--summary-json FILE] [--seed S --matches N] SERIES ...
// SUMMARY is a match's sparring server --summary-json, LATE the number of
// "timeout" lines its agent printed; SERIES is a total's own --summary-json,
// a part of the series.
#include <algorithm>
#include <cstdio>

#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/transcript/safe_text.h"
#include "programs/match-series/seed_range.h"
#include "programs/match-series/series.h"

namespace {

// The total holds every step's time of every match (8 bytes a step): a
// million matches of 200 states is 1.6 GB already.
constexpr std::uint32_t MOST_MATCHES = 1'000'000;

struct command {
  std::string json_path;
  bool parts = false;
  std::optional<std::uint32_t> first_seed;
  std::optional<std::uint32_t> matches;
};

const char* take_parts(command& c, const char*) {
  c.parts = true;
  return nullptr;
}

const char* take_seed(command& c, const char* value) {
  std::uint32_t seed = 0;
  if (!command_line::whole_number(std::string_view(value), seed))
    return "takes a seed from 0 to 4294967295";
  c.first_seed = seed;
  return nullptr;
}

const char* take_matches(command& c, const char* value) {
  std::uint32_t n = 0;
  if (!command_line::whole_number(std::string_view(value), n) || n < 1 || n > MOST_MATCHES)
    return "takes a count from 1 to 1000000";
  c.matches = n;
  return nullptr;
}

constexpr command_line::option<command> OPTIONS[] = {
    {"--summary-json", "FILE", "total also writes its figures as one JSON object",
     command_line::keep_text<command, &command::json_path>},
    {"--parts", nullptr, "each word is a part of the series: a total's own\n--summary-json",
     take_parts},
    {"--seed", "S", "with --matches: the series' first seed", take_seed},
    {"--matches", "N",
     "with --seed: the series is seeds S to S+N-1; the seeds\n"
     "no summary holds are named, and the total exits 1",
     take_matches},
};

void print_usage() {
  std::printf(
      "usage: match-series line SUMMARY LATE\n"
      "       match-series total %s\n"
      "                          SUMMARY LATE [SUMMARY LATE ...] | --parts SERIES...\n"
      "\n"
      "Sums up matches against the sparring server. line tells one match in a\n"
      "line, from its --summary-json SUMMARY and LATE, the number of \"timeout\"\n"
      "lines its agent printed; total sums up a series of them, or with --parts\n"
      "the parts of a series, each a total's own --summary-json. Exit status: 0;\n"
      "for total, 1 when a match broke the protocol or a seed of the series has\n"
      "no summary; 2 for a bad command line or a file it cannot read or write.\n"
      "\n",
      command_line::synopsis<command>(OPTIONS, 26).c_str());
  command_line::print_options<command>(stdout, OPTIONS, 20);
}

// A command line it cannot follow: what is wrong with it, in one line.
bool wrong(const std::string& why) {
  command_line::refuse("match-series", why);
  return false;
}

int refused(const std::string& why) {
  wrong(why);
  return 2;
}

bool refuse(const std::string& why) {
  std::fprintf(stderr, "match-series: %s\n", why.c_str());
  return false;
}

// The matches of a series' parts, one summary a word after the first; none
// at all only when the series' seeds are known (every one is then missing).
bool read_parts(const std::vector<std::string>& words, bool seeds_known,
                std::vector<series::match_figures>& out) {
  if (words.size() < 2 && !seeds_known) return wrong("total --parts names no SERIES");
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string why;
    std::optional<std::vector<series::match_figures>> part = series::read_series(words[i], why);
    if (!part) return refuse(transcript::printable(words[i]) + " " + why);
    out.insert(out.end(), part->begin(), part->end());
  }
  return true;
}

// The matches named by `words` after the first, in pairs: a match's summary
// and its count of late steps. False after saying why.
bool read_matches(const std::vector<std::string>& words,
                  std::vector<series::match_figures>& out) {
  if (words.size() < 2) return wrong(words.front() + " names no SUMMARY and its LATE count");
  if (words.size() % 2 == 0)
    return wrong("'" + transcript::printable(words.back()) + "' has no LATE count after it");
  for (std::size_t i = 1; i < words.size(); i += 2) {
    const std::string &summary = words[i], &late_text = words[i + 1];
    int late = 0;
    if (!command_line::whole_number(late_text, late) || late < 0)
      return wrong("'" + transcript::printable(late_text) + "' is no count of late steps");
    std::string why;
    std::optional<series::match_figures> m = series::read_match(summary, late, why);
    if (!m) return refuse(transcript::printable(summary) + " " + why);
    out.push_back(*m);
  }
  return true;
}

// Every match played with the first one's server options; false after
// saying which is not.
bool played_alike(const std::vector<series::match_figures>& all) {
  for (const series::match_figures& m : all) {
    if (m.options != all.front().options)
      return refuse("seed " + std::to_string(m.seed) +
                    " was played with other server options than seed " +
                    std::to_string(all.front().seed));
  }
  return true;
}

// Why --summary-json cannot be written as asked: it is one of the
// summaries (`words` after the first, every one of them with --parts, else
// in pairs with their late counts).
std::string colliding_files(const command& c, const std::vector<std::string>& words) {
  std::vector<command_line::named_file> summaries;
  for (std::size_t i = 1; i < words.size(); i += c.parts ? 1 : 2)
    summaries.push_back({words[i], "a summary it reads"});
  const command_line::named_file outputs[] = {{c.json_path, "--summary-json"}};
  return command_line::colliding_files(summaries, outputs);
}

bool flushed() {
  if (std::fflush(stdout) == 0) return true;
  std::perror("match-series: standard output");
  return false;
}

int cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "match-series: cannot write %s: %s\n", transcript::printable(path).c_str(),
               why.c_str());
  return 2;
}

// The total of `all`, printed and written; its status.
int total(const command& c, std::vector<series::match_figures>& all) {
  std::optional<std::vector<std::uint32_t>> missing;
  if (c.first_seed) {
    series::seed_range range{*c.first_seed, *c.matches};
    std::string why;
    if (!series::put_in_order(range, all, why)) {
      refuse(why);
      return 2;
    }
    missing = series::missing_seeds(range, all);
  }
  if (std::optional<std::uint32_t> twice = series::seed_twice(all)) {
    refuse("seed " + std::to_string(*twice) + " is summed up twice");
    return 2;
  }
  if (!played_alike(all)) return 2;
  if (all.empty() && !missing) {
    refuse("the summaries hold no match");
    return 2;
  }
  transcript::line_writer json;
  if (!c.json_path.empty() && !json.open(c.json_path))
    return cannot_write(c.json_path, json.error());
  series::print_total(all, missing.value_or(std::vector<std::uint32_t>{}));
  if (json.is_open() &&
      (!json.write(series::total_json(all, missing ? &*missing : nullptr)) || !json.close()))
    return cannot_write(c.json_path, json.error());
  if (!flushed()) return 2;
  bool kept = std::all_of(all.begin(), all.end(), [](const auto& m) { return m.kept_protocol(); });
  return kept && (!missing || missing->empty()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  command_line::reading<command> r =
      command_line::parse<command>(OPTIONS, argc, argv, std::size_t(argc));
  if (r.help) {
    print_usage();
    return flushed() ? 0 : 2;
  }
  if (!r.error.empty()) return refused(r.error);
  const command& c = r.settings;
  const std::vector<std::string>& words = r.words;
  std::string what = words.empty() ? "" : words.front();
  std::vector<series::match_figures> all;
  if (what == "line") {
    if (!c.json_path.empty() || c.parts || c.first_seed || c.matches)
      return refused("line takes no option, only SUMMARY LATE");
    if (words.size() > 3) return refused("line takes one SUMMARY and its LATE count");
    if (!read_matches(words, all)) return 2;
    std::printf("%s\n", series::match_line(all.front()).c_str());
    return flushed() ? 0 : 2;
  }
  if (what.empty()) return refused("names no subcommand: line or total");
  if (what != "total")
    return refused("'" + transcript::printable(what) + "' is no subcommand: line or total");
  if (c.first_seed.has_value() != c.matches.has_value())
    return refused(c.first_seed ? "--seed needs --matches N: the series is seeds S to S+N-1"
                                : "--matches needs --seed S: the series is seeds S to S+N-1");
  if (std::string why = colliding_files(c, words); !why.empty()) {
    refuse(why);
    return 2;
  }
  if (!(c.parts ? read_parts(words, c.first_seed.has_value(), all) : read_matches(words, all)))
    return 2;
  return total(c, all);
}
