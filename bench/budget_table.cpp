/*
 * Plays matches under each load that is not big and prints, margin by margin, the share of steps
 * that went out late. play_load returns one column per player, in the order of the players list;
 * add sorts a match's samples into that column's cells, and print_budget_table turns the cells
 * into rows. A step's outcome is read only from the pair that went out.
 */
#include "bench/budget_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "agent/step_rules.h"
#include "bench/budget_player.h"
#include "bench/loads.h"
#include "bench/sparring_matches.h"

namespace bench {
namespace {

// What went out for the steps of one margin.
struct cell {
  int steps = 0;
  int late = 0;     // the loop found no answer: (4, 0)
  int offered = 0;  // the work ran late, the offer went out
};

using column = std::array<cell, BUDGET_MARGINS.size()>;

// The cell is found with the same function the player takes its margin from, so the two agree:
// index 7 gives 7 % 5 = 2, the 1000 microsecond margin.
void add(column& c, const match_run& run) {
  for (const step_sample& s : run.steps) {
    cell& at = c[budget_margin_of(s.index)];
    ++at.steps;
    at.late += s.step == TIMEOUT_STEP;
    at.offered += s.step == OFFERED_STEP;
  }
}

// A cell without steps gives 0.00 % instead of dividing by zero; 3 of 40 gives 7.50 %.
std::string share(int part, int whole) {
  char text[64];
  std::snprintf(text, sizeof text, "%5.2f %% (%d of %d)", whole ? 100.0 * part / whole : 0.0,
                part, whole);
  return text;
}

// The players take turns, round by round, under the same hogs.
std::vector<column> play_load(const load& l, const std::vector<std::string>& players,
                              const budget_setup& setup, load_range& machine) {
  // More rounds than steps would leave some rounds with nothing to play.
  int rounds = std::min(setup.rounds, setup.steps);
  std::vector<column> columns(players.size());
  cpu_hogs hogs(l.hogs_per_core);
  for (int r = 0; r < rounds; ++r)
    for (std::size_t k = 0; k < players.size(); ++k) {
      // The first player shifts by one each round: with two players, round 0 plays 0, 1 and round
      // 1 plays 1, 0.
      std::size_t i = (k + std::size_t(r)) % players.size();
      match_run run = play_match(players[i], steps_in_round(setup.steps, rounds, r), l.sizes, true);
      machine.add(run.load_average);
      add(columns[i], run);
    }
  return columns;
}

}  // namespace

void print_budget_table(const budget_setup& setup) {
  std::vector<std::string> players = {setup.player};
  // The offering player must come second: the rows below read columns[0] as the plain player and
  // columns[1] as this one.
  if (!setup.offering_player.empty()) players.push_back(setup.offering_player);
  bool offering = players.size() > 1;
  std::printf("usable budget: a player that works until view.deadline - m, %d steps a load %s, "
              "each m on every %zuth step; the share of steps that went out late\n\n",
              setup.steps, rounds_text(setup.rounds).c_str(), BUDGET_MARGINS.size());
  std::printf(offering ? "| load | m (ms) | late, answering when done | late, offering at once "
                         "| offering at once: the offer went out | load avg |\n"
                         "|---|---|---|---|---|---|\n"
                       : "| load | m (ms) | late, answering when done | load avg |\n"
                         "|---|---|---|---|\n");
  std::fflush(stdout);
  for (const load& l : LOADS) {
    if (l.big()) continue;
    load_range machine;
    std::vector<column> columns = play_load(l, players, setup, machine);
    for (std::size_t m = 0; m < BUDGET_MARGINS.size(); ++m) {
      const cell& plain = columns[0][m];
      std::printf("| %-11s | %4.2f | %s |", l.name, double(BUDGET_MARGINS[m].count()) / 1000,
                  share(plain.late, plain.steps).c_str());
      if (offering) {
        const cell& early = columns[1][m];
        std::printf(" %s | %s |", share(early.late, early.steps).c_str(),
                    share(early.offered, early.steps).c_str());
      }
      // One range covers all of the load's matches, so its rows all show the same text.
      std::printf(" %s |\n", machine.text().c_str());
    }
    std::fflush(stdout);
  }
  std::printf("\nlate: the loop found no answer at the deadline and sent (4, 0); \"load avg\" "
              "is the machine's load average as the load's matches began.\n");
}

}  // namespace bench
