// What a replay showed, and how it is told: like the sparring server's
// summary, on standard output, and as one JSON object.
#pragma once

#include <string>
#include <vector>

#include "tools/replay/replay.h"
#include "tools/transcript/figures.h"
#include "tools/transcript/lines.h"

namespace replay {

struct settings {
  std::string transcript;
  int repeat = 1;
  double warn_ms = 30;
  std::string json;    // empty: none
  std::string report;  // the match report's page; empty: none
};

struct summary {
  int states = 0;
  transcript::figures time;
  std::vector<state_timing> slowest;  // the five slowest, slowest first
  int over_warn = 0;
  int over_deadline = 0;  // these would time out in the agent
  int out_of_range = 0;   // step[0] outside 0..4 or step[1] outside 0..1
  std::vector<int> threw;  // the states whose choose_step threw
  int offers = 0;          // calls of view.offer, all states together
  int offering = 0;        // states that offered
  int sent_offers = 0;     // steps that would have gone out as an offer
  int compared = 0;       // steps the transcript has that the player chose
  int late_in_transcript = 0;  // steps the agent sent for a late player: not compared
  int differing = 0;
  std::vector<int> first_differing;  // their first few indexes

  bool passed() const { return over_deadline == 0 && out_of_range == 0 && threw.empty(); }
};

summary summarize(const transcript::match& m, const std::vector<state_timing>& timings,
                  double warn_ms);

void print_summary(const std::string& program, const settings& s,
                   const transcript::match& m, const summary& r);
// The figures, and every state as the first run had it ("per_state").
transcript::line summary_json(const settings& s, const summary& r,
                              const std::vector<state_timing>& timings);

}  // namespace replay
