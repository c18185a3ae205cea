/*
 * Reads the outcome beside each of two recordings and gives the pair as a line of text or as JSON.
 * Both forms take the difference from score_gain, so they show it or leave it out under the same
 * conditions.
 */
#include "lib/match_compare/outcomes.h"

#include <cstdio>

#include "lib/text/safe_text.h"

namespace compare {
namespace {

std::string side(const std::optional<outcome::match_outcome>& o) {
  return o ? text::printable(outcome::describe(*o)) : "none beside it";
}

std::optional<double> score_gain(const outcomes& o) {
  if (!o.a || !o.b || !o.a->scored() || !o.b->scored()) return std::nullopt;
  return o.b->score - o.a->score;
}

}  // namespace

outcomes outcomes_beside(const std::string& a, const std::string& b) {
  return {outcome::read_beside(a), outcome::read_beside(b)};
}

std::string outcome_line(const outcomes& o) {
  std::string line = "outcome: A " + side(o.a) + "; B " + side(o.b);
  if (std::optional<double> d = score_gain(o)) {
    char text[64];
    // %g keeps six significant digits: a gain of 18 reads 18, one of 1234567 reads 1.23457e+06.
    // The JSON carries the number itself.
    std::snprintf(text, sizeof text, "%g", *d);
    line += std::string("; B - A ") + text;
  }
  return line;
}

transcript::line outcomes_json(const outcomes& o) {
  auto side_json = [](const std::optional<outcome::match_outcome>& s) {
    return s ? outcome::to_json(*s) : transcript::line();
  };
  std::optional<double> d = score_gain(o);
  return {{"a", side_json(o.a)}, {"b", side_json(o.b)},
          {"b_minus_a", d ? transcript::line(*d) : transcript::line()}};
}

}  // namespace compare
