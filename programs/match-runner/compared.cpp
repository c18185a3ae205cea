#include "programs/match-runner/compared.h"

#include <cstdio>
#include <list>
#include <variant>

#include "lib/transcript/safe_text.h"
#include "programs/match-compare/comparison.h"
#include "programs/match-compare/outcomes.h"
#include "programs/match-compare/run_reader.h"
#include "programs/match-compare/text_report.h"
#include "programs/match-runner/tell.h"

namespace runner {
namespace {

// Both runs of a seed, kept while the total is made of all of them.
struct compared_pair {
  compare::run a, b;
  std::optional<compare::comparison> result;
};

// The comparison of one seed's recordings, or why there is none.
std::string compare_seed(const compared_seed& s, compared_pair& pair) {
  for (auto [path, run] : {std::pair{&s.recording, &pair.a}, std::pair{&s.other_recording, &pair.b}}) {
    // No page: no timelines.
    std::variant<compare::run, compare::unreadable> read =
        compare::read_run(*path, compare::reading{false});
    if (auto* bad = std::get_if<compare::unreadable>(&read)) return "not compared: " + bad->what;
    *run = std::move(std::get<compare::run>(read));
  }
  std::variant<compare::comparison, compare::refusal> compared;
  try {
    compared = compare::compare_runs(pair.a, pair.b, nullptr);
  } catch (const compare::aside_lost& lost) {
    return "not compared: cannot read back the states put aside: " + lost.what;
  }
  // The total needs no more of the states' asides: no file stays open a seed.
  pair.a.drop_asides();
  pair.b.drop_asides();
  if (auto* refused = std::get_if<compare::refusal>(&compared)) return "not compared: " + refused->what;
  pair.result = std::move(std::get<compare::comparison>(compared));
  return compare::summary_words(*pair.result);
}

// "outcome B - A: sum 120, mean 40 over 3 seeds both scored".
std::string outcome_total(const std::vector<double>& differences) {
  if (differences.empty()) return "outcome B - A: no seed where both scored";
  double sum = 0;
  for (double d : differences) sum += d;
  char text[160];
  std::snprintf(text, sizeof text, "outcome B - A: sum %g, mean %g over %zu %s both scored", sum,
                sum / double(differences.size()), differences.size(),
                differences.size() == 1 ? "seed" : "seeds");
  return text;
}

}  // namespace

bool print_comparisons(const std::vector<compared_seed>& seeds) {
  std::list<compared_pair> pairs;  // each stays where it is: a comparison points into its runs
  std::vector<const compare::comparison*> results;
  std::vector<double> differences;  // B - A of each seed both scored
  bool any_outcome = false;
  for (const compared_seed& s : seeds) {
    compared_pair& pair = pairs.emplace_back();
    std::string line = compare_seed(s, pair);
    std::printf("compared, seed %u: %s\n", s.seed, shown(line).c_str());
    if (pair.result) results.push_back(&*pair.result);
    compare::outcomes reported = compare::outcomes_beside(s.recording, s.other_recording);
    if (!reported.any()) continue;
    any_outcome = true;
    std::printf("compared, seed %u: %s\n", s.seed, compare::outcome_line(reported).c_str());
    if (reported.a && reported.b && reported.a->scored() && reported.b->scored())
      differences.push_back(reported.b->score - reported.a->score);
  }
  if (!results.empty())
    std::printf("compared, all %zu seeds: %s\n", results.size(),
                compare::pooled_words(results).c_str());
  if (any_outcome)
    std::printf("compared, all %zu seeds: %s\n", seeds.size(), outcome_total(differences).c_str());
  if (!seeds.empty()) {
    const std::string command[] = {"match-compare", seeds.front().recording,
                                   seeds.front().other_recording};
    std::printf("(%s tells one seed in full)\n", shown(transcript::shell_command(command)).c_str());
  }
  return results.size() == seeds.size();
}

}  // namespace runner
