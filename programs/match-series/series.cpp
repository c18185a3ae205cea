/*
 * Reads match and series summaries into match_figures, and turns those figures into a line for one
 * match, a printed total or a series' JSON. read_summary parses the file, is_series tells the two
 * shapes apart, and match_of or matches_of then fills in the figures or sets `why` and returns
 * nothing. total_json writes the entries that matches_of reads back through entry_of, so their
 * keys must change together. Including every step's time in each entry lets a series played in
 * parts be summed up again from those parts.
 */
#include "programs/match-series/series.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "agent/step_rules.h"
#include "lib/transcript/figures.h"
#include "programs/match-series/seed_range.h"

namespace series {
namespace {

// Read in order, so that the options come out as the server wrote them.
using json = transcript::line;

// "1 state", "2 states".
std::string counted(long n, const std::string& thing) {
  if (n == 1) return "1 " + thing;
  // Words ending in h take "es", which serves "match": 2 gives "2 matches", and 0 gives "0
  // matches".
  return std::to_string(n) + " " + thing + (thing.back() == 'h' ? "es" : "s");
}

// Percentiles of single matches cannot be combined into the percentile of a series, so the total
// is worked out from every step's time pooled here.
std::vector<double> all_steps(const std::vector<match_figures>& all) {
  std::vector<double> out;
  for (const match_figures& m : all)
    out.insert(out.end(), m.overshoot_ms.begin(), m.overshoot_ms.end());
  return out;
}

std::string figures_line(long states, long late, long violations, bool went_quiet,
                         const std::vector<double>& overshoot_ms) {
  transcript::figures f = transcript::figures_of(overshoot_ms);
  // snprintf never writes past the buffer; a longer text would be cut to 95 characters.
  char latency[96];
  std::snprintf(latency, sizeof latency, "latency over %d ms p50 %.3f p99 %.3f", STEP_DEADLINE_MS,
                f.median, f.p99);
  return counted(states, "state") + ", " + counted(late, "late step") + ", " +
         counted(violations, "violation") + (went_quiet ? ", went quiet" : "") + ", " + latency;
}

// Worse is: broke the protocol, then more late steps, then a longer tail.
const match_figures& worst(const std::vector<match_figures>& all) {
  auto badness = [](const match_figures& m) {
    // Tuples compare from left to right, so a match that broke the protocol with 0 late steps
    // ranks worse than one that kept it with 9. The p99 matters only when the first two are equal.
    return std::make_tuple(!m.kept_protocol(), m.late_steps,
                           transcript::figures_of(m.overshoot_ms).p99);
  };
  // The result is dereferenced, so `all` must not be empty; both callers check that first. Among
  // equally bad matches the first is returned.
  return *std::max_element(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    return badness(a) < badness(b);
  });
}

// The fields are int but the sum is a long, which leaves more room for long series where long is
// wider.
long sum(const std::vector<match_figures>& all, int match_figures::*field) {
  long out = 0;
  for (const match_figures& m : all) out += m.*field;
  return out;
}

long broken(const std::vector<match_figures>& all) {
  return long(std::count_if(all.begin(), all.end(), [](const auto& m) { return !m.kept_protocol(); }));
}

template <typename T>
bool take(const json& j, const char* key, T& out) {
  // An absent key and a value of the wrong type both come back as false, and `out` then keeps what
  // it held.
  auto at = j.find(key);
  if (at == j.end()) return false;
  try {
    out = at->get<T>();
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

// One match of a series' "each", as total_json writes it.
std::optional<match_figures> entry_of(const json& e) {
  // kept_protocol and overshoot_ms are also in an entry but are not read back, since total_json
  // works them out from the match. The options are not in it: matches_of adds them from the
  // series.
  match_figures m;
  if (!e.is_object() || !take(e, "seed", m.seed) || !take(e, "states_sent", m.states_sent) ||
      !take(e, "steps_answered", m.steps_answered) || !take(e, "late_steps", m.late_steps) ||
      !take(e, "violations", m.violations) || !take(e, "went_quiet", m.went_quiet) ||
      !take(e, "step_overshoot_ms", m.overshoot_ms))
    return std::nullopt;
  return m;
}

}  // namespace

std::optional<transcript::line> read_summary(const std::string& path, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = "cannot be read";
    return std::nullopt;
  }
  // With exceptions turned off, malformed text parses to a discarded value, which is no object.
  // The one test below therefore catches both broken JSON and valid JSON of another kind, such as
  // an array.
  json j = json::parse(in, nullptr, false);
  if (!j.is_object()) {
    why = "is no summary's JSON";
    return std::nullopt;
  }
  return j;
}

bool is_series(const transcript::line& summary) { return summary.contains("each"); }

std::optional<match_figures> match_of(const transcript::line& summary, int late_steps,
                                      std::string& why) {
  match_figures m;
  // The count of late steps comes from the caller; the summary is not asked for it.
  m.late_steps = late_steps;
  if (!take(summary, "seed", m.seed) || !take(summary, "states_sent", m.states_sent) ||
      !take(summary, "steps_answered", m.steps_answered) ||
      !take(summary, "violations", m.violations) || !take(summary, "went_quiet", m.went_quiet) ||
      !take(summary, "step_overshoot_ms", m.overshoot_ms)) {
    why = "is no sparring server's --summary-json";
    return std::nullopt;
  }
  // Options are not required: a summary without them gets an empty object, which compares equal to
  // that of another such summary.
  m.options = summary.value("options", json::object());
  return m;
}

std::optional<std::vector<match_figures>> matches_of(const transcript::line& summary,
                                                     std::string& why) {
  // at throws when the key is absent, so is_series must have said yes before this is called.
  const json& each = summary.at("each");
  std::vector<match_figures> out;
  if (each.is_array()) {
    for (const json& entry : each) {
      std::optional<match_figures> m = entry_of(entry);
      // Stopping early leaves `out` shorter than `each`, which the size test below turns into a
      // failure: with the second of 3 entries bad, 1 is compared with 3. No partial series is
      // returned.
      if (!m) break;
      // A series stores its options once, so every match read from it gets the same ones.
      m->options = summary.value("options", json::object());
      out.push_back(std::move(*m));
    }
  }
  if (!each.is_array() || out.size() != each.size()) {
    why = "is no series' --summary-json with every step's time (match-series total writes one)";
    return std::nullopt;
  }
  return out;
}

std::string match_line(const match_figures& m) {
  return "seed " + std::to_string(m.seed) + ": " +
         figures_line(m.states_sent, m.late_steps, m.violations, m.went_quiet, m.overshoot_ms);
}

void print_total(const std::vector<match_figures>& all,
                 const std::vector<std::uint32_t>& missing) {
  if (!all.empty()) {
    // went_quiet is passed as false, so this line does not tell whether some match went quiet.
    std::printf("all %s: %s\n", counted(long(all.size()), "match").c_str(),
                figures_line(sum(all, &match_figures::states_sent),
                             sum(all, &match_figures::late_steps),
                             sum(all, &match_figures::violations), false, all_steps(all))
                    .c_str());
    std::printf("worst match: seed %u\n", worst(all).seed);
  }
  if (!missing.empty()) {
    std::printf("missing: %s %s (no summary holds %s)\n", missing.size() == 1 ? "seed" : "seeds",
                seed_runs(missing).c_str(), missing.size() == 1 ? "it" : "them");
    // The full size is the matches held plus those missing: 8 held and 2 missing print "2 of 10
    // matches missing". The return below then leaves out the protocol result, which would cover
    // only part of the series.
    std::printf("result: series incomplete, %ld of %s missing\n", long(missing.size()),
                counted(long(all.size() + missing.size()), "match").c_str());
    return;
  }
  long broke = broken(all);
  if (broke == 0)
    std::printf("result: every match kept to the protocol\n");
  else
    std::printf("result: %ld of %s broke the protocol\n", broke,
                counted(long(all.size()), "match").c_str());
}

transcript::line total_json(const std::vector<match_figures>& all,
                            const std::vector<std::uint32_t>* missing) {
  transcript::line each = transcript::line::array();
  for (const match_figures& m : all)
    each.push_back({{"seed", m.seed},
                    {"states_sent", m.states_sent},
                    {"steps_answered", m.steps_answered},
                    {"late_steps", m.late_steps},
                    {"violations", m.violations},
                    {"went_quiet", m.went_quiet},
                    {"kept_protocol", m.kept_protocol()},
                    {"overshoot_ms", transcript::figures_json(transcript::figures_of(m.overshoot_ms))},
                    {"step_overshoot_ms", m.overshoot_ms}});
  // The options come from the first match alone, so the caller must have made sure that all
  // matches share them. With no matches, options and worst_seed are null, because front and worst
  // both need an element.
  transcript::line out = {
      {"matches", all.size()},
      {"options", all.empty() ? transcript::line() : all.front().options},
      {"states_sent", sum(all, &match_figures::states_sent)},
      {"steps_answered", sum(all, &match_figures::steps_answered)},
      {"late_steps", sum(all, &match_figures::late_steps)},
      {"violations", sum(all, &match_figures::violations)},
      {"broke_protocol", broken(all)},
      {"overshoot_ms", transcript::figures_json(transcript::figures_of(all_steps(all)))},
      {"worst_seed", all.empty() ? transcript::line() : transcript::line(worst(all).seed)}};
  // A null pointer leaves the key out, meaning that no range of seeds was given to check against;
  // an empty list is written as such, meaning that none is missing.
  if (missing) out["missing_seeds"] = *missing;
  out["each"] = each;
  return out;
}

}  // namespace series
