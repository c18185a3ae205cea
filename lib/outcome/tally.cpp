/*
 * Folds match outcomes one at a time into counts, a running sum and a list of scores, then writes
 * the result as a line of text or as JSON. Both forms take the least, median and greatest from the
 * list, and the mean from the sum over the scored count. Both check that count before they touch
 * the list, because an empty list has no element to read.
 */
#include "lib/outcome/tally.h"

#include <algorithm>
#include <cstdio>

namespace outcome {
namespace {

// To 3 decimals at most, as a person reads a figure: "5.5", "2133.333", "22".
std::string figure_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  // The point stops the loop above, so "100.000" becomes "100." and here "100", keeping its own
  // zeros.
  if (out.back() == '.') out.pop_back();
  // -0.0001 prints as "-0.000" and is stripped to "-0".
  return out == "-0" ? "0" : out;
}

// "1 draw", "2 draws".
std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Sorts its own copy, so the caller's scores keep their order. An even count averages the middle
// two: 1, 3, 4, 10 gives 3.5. Needs at least one value.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

void tally::add(const match_outcome& o) {
  ++matches;
  // Missing and malformed outcomes return here, which keeps `scored` equal to the length of
  // `scores`.
  switch (o.kind) {
    case state::missing: ++missing; return;
    case state::malformed: ++malformed; return;
    case state::scored: break;
  }
  ++scored;
  sum += o.score;
  scores.push_back(o.score);
  if (o.verdict == result::win) ++wins;
  if (o.verdict == result::draw) ++draws;
  if (o.verdict == result::loss) ++losses;
}

tally tally_of(const std::vector<match_outcome>& all) {
  tally t;
  for (const match_outcome& o : all) t.add(o);
  return t;
}

std::string tally_line(const tally& t) {
  std::string line = "outcome: " + std::to_string(t.scored) + " of " +
                     counted(t.matches, "match", "matches") + " scored";
  if (t.scored > 0) {
    auto [low, high] = std::minmax_element(t.scores.begin(), t.scores.end());
    line += ", sum " + figure_text(t.sum) + ", mean " + figure_text(t.mean()) + ", min " +
            figure_text(*low) + ", median " + figure_text(median_of(t.scores)) + ", max " +
            figure_text(*high);
  }
  if (t.wins + t.draws + t.losses > 0)
    line += "; " + counted(t.wins, "win", "wins") + ", " + counted(t.draws, "draw", "draws") +
            ", " + counted(t.losses, "loss", "losses");
  if (t.missing + t.malformed > 0)
    line += "; " + std::to_string(t.missing) + " missing, " + std::to_string(t.malformed) +
            " malformed";
  return line;
}

transcript::line tally_json(const tally& t) {
  transcript::line j = {{"matches", t.matches}, {"scored", t.scored},
                        {"missing", t.missing}, {"malformed", t.malformed}};
  if (t.scored > 0) {
    auto [low, high] = std::minmax_element(t.scores.begin(), t.scores.end());
    j["sum"] = t.sum;
    j["mean"] = t.mean();
    j["min"] = *low;
    j["median"] = median_of(t.scores);
    j["max"] = *high;
  } else {
    for (const char* key : {"sum", "mean", "min", "median", "max"}) j[key] = nullptr;
  }
  j["wins"] = t.wins;
  j["draws"] = t.draws;
  j["losses"] = t.losses;
  return j;
}

}  // namespace outcome
