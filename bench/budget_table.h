// The usable-budget table: how much of its 40 ms a player can use. Players
// that work until `view.deadline - m` (budget_player.h), idle and under
// load: the share of their steps that went out late.
#pragma once

#include <string>

namespace bench {

struct budget_setup {
  std::string player;           // an agent around budget_decision.cpp
  std::string offering_player;  // one that offers at once; empty: that column is left out
  int steps;                    // a load, a player, in `rounds` matches
  int rounds;
};

void print_budget_table(const budget_setup& setup);

}  // namespace bench
