// Many matches' outcomes taken together: how many were scored, their sum,
// mean and spread, and their wins, draws and losses; the missing and the
// malformed counted apart, never as a score.
#pragma once

#include <string>
#include <vector>

#include "lib/outcome/outcome.h"
#include "lib/transcript/lines.h"

namespace outcome {

struct tally {
  int matches = 0, scored = 0, missing = 0, malformed = 0;
  int wins = 0, draws = 0, losses = 0;  // of the scored that said one
  double sum = 0;
  std::vector<double> scores;  // the scored, in order

  void add(const match_outcome& o);
  double mean() const { return scored ? sum / scored : 0; }
  // Whether any match told an outcome at all (scored or malformed): a row
  // against a server that reports none tells nothing of outcomes.
  bool any_reported() const { return scored + malformed > 0; }
};

tally tally_of(const std::vector<match_outcome>& all);

// "outcome: 8 of 10 matches scored, sum 120, mean 15, min 3, median 15, max 30;
// 5 wins, 1 draw, 2 losses; 1 missing, 1 malformed" (parts without matches left out).
std::string tally_line(const tally& t);

// {"matches":10,"scored":8,"missing":1,"malformed":1,"sum":120,"mean":15,
//  "min":3,"median":15,"max":30,"wins":5,"draws":1,"losses":2}; the
// figures of scores are null when none was scored.
transcript::line tally_json(const tally& t);

}  // namespace outcome
