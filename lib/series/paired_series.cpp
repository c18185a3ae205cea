/*
 * Works on the pairs of a series in three ways: as rows of figures over the seeds, as a sequential
 * test fed seed by seed, and as JSON written and read back. Pairs that were not compared give
 * nothing to the figures or the test, but they are kept in the JSON. The writer and the reader
 * share key names and the use of null for an absent figure, so a change to one needs the same
 * change in the other.
 */
#include "lib/series/paired_series.h"

#include <cmath>
#include <cstdio>

#include "lib/paired/over_seeds.h"

namespace series {
namespace {

using transcript::line;

// Null is not a number to number_at, so an absent figure is read back as absent and not as 0.
line number_or_null(const std::optional<double>& x) { return x ? line(*x) : line(nullptr); }

std::optional<double> number_at(const line& j, const char* key) {
  auto at = j.find(key);
  if (at == j.end() || !at->is_number()) return std::nullopt;
  double x = at->get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// A missing key, a negative number or a fraction all count as 0.
std::size_t count_at(const line& j, const char* key) {
  auto at = j.find(key);
  return at != j.end() && at->is_number_unsigned() ? at->get<std::size_t>() : 0;
}

std::string text_at(const line& j, const char* key) {
  auto at = j.find(key);
  return at != j.end() && at->is_string() ? at->get<std::string>() : "";
}

// The pattern must hold exactly one conversion, for a double; text beyond 63 characters is cut.
std::string format(const char* pattern, double x) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, x);
  return text;
}

// "mean +0.250 (95 % -0.100 to 0.600)"
std::string mean_words(const paired::interval& i, const char* unit, const char* sign = "%+.3f") {
  // format takes one number, so the words are joined from three calls. A mean of -1.5 with bounds
  // -2 and -1 and the unit " ms" gives "mean -1.500 ms (95 % -2.000 to -1.000)".
  return format((std::string("mean ") + sign).c_str(), i.estimate) + unit +
         format(" (95 %% %.3f", i.low) + format(" to %.3f)", i.high);
}

std::string tally_words(const paired::seed_tally& t, const char* better, const char* worse) {
  return std::string("B ") + better + " on " + std::to_string(t.better) + ", the same on " +
         std::to_string(t.same) + ", " + worse + " on " + std::to_string(t.worse);
}

}  // namespace

// Gathers one list per figure, then makes a row from each. The lists can differ in length:
// differing and late steps have an entry for each compared pair, decision time and score only
// where the pair has them.
std::vector<figure_row> paired_figures(const std::vector<seed_pair>& pairs) {
  std::vector<double> differing, decision, late, score;
  std::size_t states = 0, steps = 0;
  for (const seed_pair& p : pairs) {
    if (!p.compared) continue;
    states += p.states;
    steps += p.differing;
    differing.push_back(double(p.differing));
    if (p.decision_b_less_a) decision.push_back(*p.decision_b_less_a);
    // Made doubles before subtracting, since the counts are unsigned: 2 less 5 must give -3, not a
    // huge number.
    late.push_back(double(p.b_late) - double(p.a_late));
    if (p.a_score && p.b_score) score.push_back(*p.b_score - *p.a_score);
  }
  // No pair was compared, so there are no rows at all.
  if (differing.empty()) return {};
  using paired::better_when;
  const std::size_t n = differing.size();
  std::vector<figure_row> out;
  // These are plain counts, not B less A, so only the mean and its interval are used. The
  // direction affects nothing but the tally, which this row leaves out.
  paired::over_seeds d = paired::figures_over_seeds(differing, better_when::lower);
  out.push_back({"differing steps", mean_words(d.mean, "", "%.3f") + " a seed, " +
                                        std::to_string(steps) + " of " + std::to_string(states) +
                                        " steps in all", n});
  if (!decision.empty()) {
    paired::over_seeds t = paired::figures_over_seeds(decision, better_when::lower);
    out.push_back({"decision time", "B - A of each seed's median: " + mean_words(t.mean, " ms") +
                                        format(", median %+.3f ms; ", t.median.estimate) +
                                        tally_words(t.tally, "faster", "slower"), n});
  }
  paired::over_seeds l = paired::figures_over_seeds(late, better_when::lower);
  out.push_back({"late steps", "B - A " + mean_words(l.mean, "") + " a seed; " +
                                   tally_words(l.tally, "fewer", "more"), n});
  if (score.empty()) {
    out.push_back({"outcome", "none: the server told no score of both matches of any seed", n});
  } else {
    // The only figure here where a higher value is B's gain.
    paired::over_seeds o = paired::figures_over_seeds(score, better_when::higher);
    out.push_back({"outcome", "B - A " + mean_words(o.mean, "") + " a seed, over " +
                                  std::to_string(score.size()) + " seeds; " +
                                  tally_words(o.tally, "better", "worse"), n});
  }
  return out;
}

bool is_test_figure(std::string_view what) {
  for (const char* name : TEST_FIGURES)
    if (what == name) return true;
  return false;
}

// Signs each figure so that above 0 means B did better, as the sequential test expects. Late steps
// are therefore A less B, and a decision time of B less A of -2 ms becomes a gain of 2. A name
// other than "outcome" or "late" is taken as decision time.
std::optional<double> gain_of(const std::string& what, const seed_pair& p) {
  if (!p.compared) return std::nullopt;
  if (what == "outcome") {
    if (p.a_score && p.b_score) return *p.b_score - *p.a_score;
    return std::nullopt;
  }
  if (what == "late") return double(p.a_late) - double(p.b_late);
  if (p.decision_b_less_a) return -*p.decision_b_less_a;
  return std::nullopt;
}

// Feeds the gains to the test in the order given, which must not depend on the gains themselves or
// the error rates no longer hold.
test_over_pairs run_test(const std::vector<seed_pair>& by_seed, const std::string& what,
                         const paired::sequential_settings& settings) {
  paired::sequential_test t(settings);
  test_over_pairs out;
  for (const seed_pair& p : by_seed) {
    // Leaving as soon as the test is decided keeps the seeds in step with the ratios: each add to
    // an open test appends one ratio, and the seed is noted beside it. Pairs after that point are
    // not counted in `not_taken` either.
    if (t.state() != paired::verdict::open) break;
    std::optional<double> gain = gain_of(what, p);
    if (!gain) {
      ++out.not_taken;
      continue;
    }
    t.add(*gain);
    out.path.seeds.push_back(p.seed);
  }
  out.open = t.state() == paired::verdict::open;
  out.more_seeds = t.more_seeds();
  out.path.what = what;
  out.path.verdict = paired::verdict_words(t.state());
  out.path.margin = settings.margin;
  out.path.alpha = settings.alpha;
  out.path.beta = settings.beta;
  out.path.lower = t.lower();
  out.path.upper = t.upper();
  out.path.ratios = t.path();
  return out;
}

// Writes every pair, compared or not, and a null test when none was run.
line paired_series_json(const paired_series& s) {
  line pairs = line::array();
  for (const seed_pair& p : s.pairs)
    pairs.push_back({{"seed", p.seed},
                     {"compared", p.compared},
                     {"line", p.line},
                     {"states", p.states},
                     {"differing", p.differing},
                     {"decision_b_less_a", number_or_null(p.decision_b_less_a)},
                     {"a_decision_p99", number_or_null(p.a_decision_p99)},
                     {"b_decision_p99", number_or_null(p.b_decision_p99)},
                     {"a_late", p.a_late},
                     {"b_late", p.b_late},
                     {"a_score", number_or_null(p.a_score)},
                     {"b_score", number_or_null(p.b_score)},
                     {"a_page", p.a_page},
                     {"b_page", p.b_page}});
  line out = {{"type", "paired_series"}, {"pairs", pairs}};
  if (s.test)
    out["test"] = {{"what", s.test->what},     {"verdict", s.test->verdict},
                   {"margin", s.test->margin}, {"alpha", s.test->alpha},
                   {"beta", s.test->beta},     {"lower", s.test->lower},
                   {"upper", s.test->upper},   {"seeds", s.test->seeds},
                   {"ratios", s.test->ratios}};
  else
    out["test"] = nullptr;
  return out;
}

// A wrong outer shape or a pair without a valid seed refuses the whole series and sets `why`.
// Other fields that are missing or of the wrong type fall back to none, 0, false or empty text.
std::optional<paired_series> paired_series_of(const line& j, std::string& why) {
  if (!j.is_object() || text_at(j, "type") != "paired_series" || !j.contains("pairs") ||
      !j["pairs"].is_array()) {
    why = "no paired series (an object of \"type\" \"paired_series\" with its \"pairs\")";
    return std::nullopt;
  }
  paired_series s;
  for (const line& p : j["pairs"]) {
    // The range is checked at 64 bits before the seed is narrowed to 32, where 4294967296 would
    // turn into 0.
    if (!p.is_object() || !p.contains("seed") || !p["seed"].is_number_unsigned() ||
        p["seed"].get<std::uint64_t>() > 0xffffffffu) {
      why = "a pair without its seed (a whole number from 0 to 4294967295)";
      return std::nullopt;
    }
    seed_pair x;
    x.seed = p["seed"].get<std::uint32_t>();
    auto compared = p.find("compared");
    // Without a true boolean the pair counts as not compared, which keeps its figures out of the
    // rows and the test.
    x.compared = compared != p.end() && compared->is_boolean() && compared->get<bool>();
    x.line = text_at(p, "line");
    x.states = count_at(p, "states");
    x.differing = count_at(p, "differing");
    x.decision_b_less_a = number_at(p, "decision_b_less_a");
    x.a_decision_p99 = number_at(p, "a_decision_p99");
    x.b_decision_p99 = number_at(p, "b_decision_p99");
    x.a_late = count_at(p, "a_late");
    x.b_late = count_at(p, "b_late");
    x.a_score = number_at(p, "a_score");
    x.b_score = number_at(p, "b_score");
    x.a_page = text_at(p, "a_page");
    x.b_page = text_at(p, "b_page");
    s.pairs.push_back(std::move(x));
  }
  auto t = j.find("test");
  // A null or absent test leaves the series without one, which is not an error.
  if (t != j.end() && t->is_object()) {
    test_path path;
    path.what = text_at(*t, "what");
    path.verdict = text_at(*t, "verdict");
    // Each key is paired with the field it fills; a missing or unusable number becomes 0.
    for (auto [key, to] : {std::pair{"margin", &path.margin}, std::pair{"alpha", &path.alpha},
                           std::pair{"beta", &path.beta}, std::pair{"lower", &path.lower},
                           std::pair{"upper", &path.upper}})
      *to = number_at(*t, key).value_or(0);
    auto seeds = t->find("seeds"), ratios = t->find("ratios");
    // Seeds and ratios belong together by position, so lists of unequal length are both left out
    // while the rest of the test is kept.
    if (seeds != t->end() && seeds->is_array() && ratios != t->end() && ratios->is_array() &&
        seeds->size() == ratios->size()) {
      for (std::size_t i = 0; i < seeds->size(); ++i) {
        // Both entries are checked before either is added, so stopping at a bad one leaves two
        // lists of equal length.
        if (!(*seeds)[i].is_number_unsigned() || !(*ratios)[i].is_number()) break;
        path.seeds.push_back((*seeds)[i].get<std::uint32_t>());
        path.ratios.push_back((*ratios)[i].get<double>());
      }
    }
    s.test = std::move(path);
  }
  return s;
}

}  // namespace series
