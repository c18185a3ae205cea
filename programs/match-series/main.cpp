// match-series: what tools/play.sh --matches tells of its matches, and the
// total of a series played in parts (the tasks of a job array).
//   match-series line SUMMARY LATE
//   match-series total [--summary-json FILE] [--seed S --matches N] SUMMARY LATE ...
//   match-series total --parts [--summary-json FILE] [--seed S --matches N] SERIES ...
//   match-series pairs [--report FILE] [--sequential WHAT --margin X ...] PAIRED...
//   match-series pairs --recordings DIR --seed S --matches N [--summary-json FILE] [...]
// SUMMARY is a match's sparring server --summary-json, LATE the number of
// "timeout" lines its agent printed; SERIES is a total's own --summary-json,
// a part of the series; PAIRED a paired series' JSON (match-runner --compare
// writes it beside the recordings, DIR/series.json).
#include <algorithm>
#include <cstdio>
#include <atomic>
#include <fstream>
#include <system_error>
#include <thread>

#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/paired/sequential_test.h"
#include "lib/series/paired_series.h"
#include "lib/series/seed_range.h"
#include "lib/series/series.h"
#include "lib/series/series_page.h"
#include "lib/text/safe_text.h"

namespace {

// The total holds every step's time of every match (8 bytes a step): a
// million matches of 200 states is 1.6 GB already.
constexpr std::uint32_t MOST_MATCHES = 1'000'000;

struct command {
  std::string json_path;
  std::string report;  // pairs: the series page
  std::string recordings;  // pairs: the folder of both agents' recordings of each seed
  std::string sequential;  // pairs: the sequential test's figure, "" for none
  paired::sequential_settings test{0, 0.05, 0.05, 10, 0};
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

const char* take_sequential(command& c, const char* value) {
  if (!series::is_test_figure(value)) return "takes outcome, late or decision";
  c.sequential = value;
  return nullptr;
}

template <double paired::sequential_settings::*FIELD>
const char* take_rate(command& c, const char* value) {
  if (!command_line::decimal_number(value, c.test.*FIELD)) return "takes a number";
  return nullptr;
}

constexpr command_line::option<command> OPTIONS[] = {
    {"--summary-json", "FILE",
     "total also writes its figures as one JSON object\n(pairs: the paired series)",
     command_line::keep_text<command, &command::json_path>},
    {"--parts", nullptr, "each word is a part of the series: a total's own\n--summary-json",
     take_parts},
    {"--report", "FILE", "total and pairs also write the series page, one\nself-contained HTML file",
     command_line::keep_text<command, &command::report>},
    {"--recordings", "DIR",
     "pairs compares DIR/seed-S.jsonl with\n"
     "DIR/seed-S-other.jsonl (match-runner --compare's recordings)\n"
     "for the seeds --seed and --matches name, as the runner does,\n"
     "instead of reading PAIRED",
     command_line::keep_text<command, &command::recordings>},
    {"--sequential", "WHAT",
     "pairs runs the sequential test over the parts' seeds in\n"
     "seed order, as match-runner --sequential does (outcome, late\n"
     "or decision); exit 0: decided for B, 3: against, 4: not\n"
     "decided, with how many more seeds a decision would take",
     take_sequential},
    {"--margin", "X", "with --sequential: the smallest gain of B's worth knowing",
     take_rate<&paired::sequential_settings::margin>},
    {"--alpha", "A",
     "with --sequential: the chance of deciding for B when B\ngains nothing (default 0.05)",
     take_rate<&paired::sequential_settings::alpha>},
    {"--beta", "B",
     "with --sequential: the chance of deciding against B when B\ngains the margin (default 0.05)",
     take_rate<&paired::sequential_settings::beta>},
    {"--seed", "S", "with --matches: the series' first seed", take_seed},
    {"--matches", "N",
     "with --seed: the series is seeds S to S+N-1; the seeds\n"
     "no summary holds are named, and the total exits 1",
     take_matches},
};

void print_usage() {
  std::fputs(
      "usage: match-series line SUMMARY LATE\n"
      "       match-series total [--summary-json FILE] [--report FILE] [--seed S --matches N]\n"
      "                          SUMMARY LATE [SUMMARY LATE ...] | --parts SERIES...\n"
      "       match-series pairs [--report FILE] [--summary-json FILE]\n"
      "                          [--sequential WHAT --margin X [--alpha A] [--beta B]]\n"
      "                          PAIRED... | --recordings DIR --seed S --matches N\n"
      "\n"
      "Sums up matches against the sparring server. line tells one match in a\n"
      "line, from its --summary-json SUMMARY and LATE, the number of \"timeout\"\n"
      "lines its agent printed; total sums up a series of them, or with --parts\n"
      "the parts of a series, each a total's own --summary-json. Exit status: 0;\n"
      "for total, 1 when a match broke the protocol or a seed of the series has\n"
      "no summary; 2 for a bad command line or a file it cannot read or write.\n"
      "pairs sums up a paired series (two agents on the same seeds), from its\n"
      "parts' series.json or from both agents' recordings; with --sequential it\n"
      "exits 0 when the test decided for B, 3 against B, 4 when not decided.\n"
      "\n",
      stdout);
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
    if (!part) return refuse(text::printable(words[i]) + " " + why);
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
    return wrong("'" + text::printable(words.back()) + "' has no LATE count after it");
  for (std::size_t i = 1; i < words.size(); i += 2) {
    const std::string &summary = words[i], &late_text = words[i + 1];
    int late = 0;
    if (!command_line::whole_number(late_text, late) || late < 0)
      return wrong("'" + text::printable(late_text) + "' is no count of late steps");
    std::string why;
    std::optional<series::match_figures> m = series::read_match(summary, late, why);
    if (!m) return refuse(text::printable(summary) + " " + why);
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
  const command_line::named_file outputs[] = {{c.json_path, "--summary-json"}, {c.report, "--report"}};
  return command_line::colliding_files(summaries, outputs);
}

bool flushed() {
  if (std::fflush(stdout) == 0) return true;
  std::perror("match-series: standard output");
  return false;
}

int cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "match-series: cannot write %s: %s\n", text::printable(path).c_str(),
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
  if (!c.report.empty()) {
    // the matches' pages are not known to a total: its rows link to none
    std::string why;
    if (!series::write_series_page(all, {}, c.report, why)) return cannot_write(c.report, why);
    std::printf("series page: %s\n", text::printable(c.report).c_str());
  }
  if (!flushed()) return 2;
  bool kept = std::all_of(all.begin(), all.end(), [](const auto& m) { return m.kept_protocol(); });
  return kept && (!missing || missing->empty()) ? 0 : 1;
}

}  // namespace

// A paired series read from its JSON; nothing after saying why.
std::optional<series::paired_series> read_paired(const std::string& path) {
  std::ifstream in(path);
  std::string why = in ? "" : "cannot be read";
  std::optional<series::paired_series> s;
  if (in) {
    transcript::line j = transcript::line::parse(in, nullptr, false);
    s = series::paired_series_of(j, why);
  }
  if (!s) refuse(text::printable(path) + ": " + why);
  return s;
}

// The parts of a paired series (a part a task of a job array), their pairs
// by seed; nothing after naming a seed two parts hold.
std::optional<series::paired_series> merged(const std::vector<std::string>& paths) {
  series::paired_series all;
  for (const std::string& path : paths) {
    std::optional<series::paired_series> part = read_paired(path);
    if (!part) return std::nullopt;
    if (paths.size() == 1) all.test = part->test;  // one part's own test, for its page
    for (series::seed_pair& p : part->pairs) all.pairs.push_back(std::move(p));
  }
  std::stable_sort(all.pairs.begin(), all.pairs.end(),
                   [](const series::seed_pair& x, const series::seed_pair& y) { return x.seed < y.seed; });
  for (std::size_t i = 1; i < all.pairs.size(); ++i)
    if (all.pairs[i].seed == all.pairs[i - 1].seed) {
      refuse("seed " + std::to_string(all.pairs[i].seed) + " is in two parts of the series");
      return std::nullopt;
    }
  return all;
}

// Both agents' recordings of each seed compared, a few pairs at once;
// nothing after naming a recording that is missing.
std::optional<series::paired_series> from_recordings(const command& c) {
  series::paired_series s;
  s.pairs.resize(*c.matches);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < s.pairs.size();) {
      std::uint32_t seed = *c.first_seed + std::uint32_t(i);
      std::string stem = c.recordings + "/seed-" + std::to_string(seed);
      s.pairs[i] = series::compare_pair(seed, stem + ".jsonl", stem + "-other.jsonl");
    }
  };
  std::vector<std::thread> threads;
  unsigned most = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  try {
    while (threads.size() + 1 < most) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // the pairs not taken are compared here
  }
  work();
  for (std::thread& t : threads) t.join();
  return s;
}

// A paired series' figures over its seeds, the sequential test over them
// when asked, and its page when asked; the status the test's decision gives.
int pairs(const command& c, const std::vector<std::string>& paths) {
  std::optional<series::paired_series> s = c.recordings.empty() ? merged(paths) : from_recordings(c);
  if (!s) return 2;
  std::vector<series::figure_row> rows = series::paired_figures(s->pairs);
  std::printf("paired series: %zu seeds, %zu compared\n", s->pairs.size(),
              rows.empty() ? std::size_t(0) : rows.front().seeds);
  for (const series::figure_row& r : rows) {
    std::string label = r.label;
    label.resize(std::max<std::size_t>(label.size() + 1, 17), ' ');
    std::printf("  %s%s\n", label.c_str(), text::printable(r.text).c_str());
  }
  int status = 0;
  if (!c.sequential.empty()) {
    series::test_over_pairs t = series::run_test(s->pairs, c.sequential, c.test);
    s->test = t.path;
    std::printf("sequential test on %s (margin %g, alpha %g, beta %g): ", c.sequential.c_str(),
                c.test.margin, c.test.alpha, c.test.beta);
    std::string not_taken =
        t.not_taken ? " (" + std::to_string(t.not_taken) + " not taken: no " + c.sequential + " of both)" : "";
    if (t.open) {
      std::printf("not decided after %zu seeds%s; about %zu more seeds would decide it, at the "
                  "gains seen so far\n",
                  t.path.ratios.size(), not_taken.c_str(), t.more_seeds);
      status = 4;
    } else {
      std::printf("%s after %zu seeds%s\n", t.path.verdict.c_str(), t.path.ratios.size(),
                  not_taken.c_str());
      status = t.path.verdict == "decided for B" ? 0 : 3;
    }
  } else if (s->test) {
    std::printf("sequential test on %s: %s after %zu seeds\n",
                text::printable(s->test->what).c_str(),
                text::printable(s->test->verdict).c_str(), s->test->ratios.size());
  }
  if (!c.json_path.empty()) {
    transcript::line_writer json;
    if (!(json.open(c.json_path) && json.write(series::paired_series_json(*s)) && json.close())) {
      refuse("cannot write " + text::printable(c.json_path) + ": " + json.error());
      return 2;
    }
  }
  if (!c.report.empty()) {
    std::string why;
    if (!series::write_series_page(*s, c.report, why)) {
      refuse("cannot write " + text::printable(c.report) + ": " + why);
      return 2;
    }
    std::printf("series page: %s\n", text::printable(c.report).c_str());
  }
  return flushed() ? status : 2;
}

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
    if (!c.json_path.empty() || !c.report.empty() || c.parts || c.first_seed || c.matches)
      return refused("line takes no option, only SUMMARY LATE");
    if (words.size() > 3) return refused("line takes one SUMMARY and its LATE count");
    if (!read_matches(words, all)) return 2;
    std::printf("%s\n", series::match_line(all.front()).c_str());
    return flushed() ? 0 : 2;
  }
  if (what == "pairs") {
    std::vector<std::string> paths(words.begin() + 1, words.end());
    if (c.parts) return refused("pairs takes no --parts: each PAIRED is a part");
    if (c.recordings.empty() ? paths.empty() : !paths.empty())
      return refused("pairs reads PAIRED... or --recordings DIR, one of them");
    if (c.recordings.empty() ? c.first_seed || c.matches : !c.first_seed || !c.matches)
      return refused("--recordings DIR takes --seed S and --matches N, and only it does");
    for (const std::string* out : {&c.report, &c.json_path})
      if (!out->empty() && std::find(paths.begin(), paths.end(), *out) != paths.end())
        return refused("an output would be a part of the series it is made of");
    if (!c.report.empty() && c.report == c.json_path)
      return refused("--report and --summary-json name one file");
    if (std::optional<std::string> fault = paired::sequential_options_fault(!c.sequential.empty(), c.test))
      return refused(*fault);
    return pairs(c, paths);
  }
  if (!c.recordings.empty() || !c.sequential.empty())
    return refused("--recordings and --sequential are pairs' options");
  if (what.empty()) return refused("names no subcommand: line, total or pairs");
  if (what != "total")
    return refused("'" + text::printable(what) + "' is no subcommand: line, total or pairs");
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
