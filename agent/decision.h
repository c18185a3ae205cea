// The player: the one function the agent asks for each step. Replace
// agent/decision.cpp with a player of your own, build one with
// -DSTEP_AGENT_PLAYER=..., or build it from a project of your own with
// add_step_agent (see the README).
//
// choose_step runs on a worker thread of its own, once per state, and gets
// everything the server has sent so far: the run's grids and the whole of
// this step's state. Everything a view refers to is the worker's own (the
// step's state is a private copy, the grids are shared read-only and live as
// long as any worker needs them), so reading a view needs no lock, even after
// the loop has moved on.
//
// The loop looks for the answer at view.deadline. If none is there then, it
// prints "timeout", sends TIMEOUT_STEP and drops the answer when it comes.
// A search that may run long offers its best step so far with view.offer()
// as it goes: at the deadline the loop sends the latest offer, and only a
// player that offered nothing is late.
// Steps can overlap (a late worker may still run while the next one starts):
// a player that keeps state from one step to the next must lock it itself.
// An exception that leaves choose_step costs only its own step: it stores
// nothing, and the worker names the state and the exception on standard
// error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "agent/step_notes.h"
#include "agent/step_rules.h"
#include "link/layouts.h"

// Where a view's offers go: the agent's worker stores each where the loop
// looks at the deadline; a replay keeps them to tell which one it would have
// sent.
class step_offers {
 public:
  virtual void offer(step_pair step) = 0;

 protected:
  ~step_offers() = default;
};

// What one step's decision sees: the run's grids and this step's state
// (link/layouts.h). The values are the server's, passed on as they arrived;
// what they mean is the server's matter.
struct step_view {
  const grid_a_data& grid_a;
  const grid_b_data& grid_b;
  std::int32_t extra;  // the state's header word
  const record_data& primary_record;
  const secondary_data& secondary_records;
  const pairs_data& pairs;
  const triples_data& triples;
  std::int64_t index;  // 0 for the run's first state, then 1, 2, ...
  // When the loop looks for the answer; at most STEP_DEADLINE_MS after the
  // worker started. Answer before it, with room to spare.
  std::chrono::steady_clock::time_point deadline;

  // Set by whoever runs the player (the agent's worker, a replay); a view
  // without them takes offers and notes and keeps none.
  step_offers* offers = nullptr;
  step_notes* notes = nullptr;

  // The best step so far, for the loop to send should the deadline come
  // before choose_step returns; any number of times, from choose_step's
  // thread. Each offer replaces the one before, and what choose_step returns
  // replaces them all. After the deadline an offer changes nothing.
  void offer(step_pair step) const {
    if (offers) offers->offer(step);
  }

  // A small named number about this step ("depth", 9), for the recorder and
  // the replay to show with it; the plain agent keeps none. A name noted
  // again takes the new value; see step_notes.h for the bounds.
  void note(std::string_view name, double value) const {
    if (notes) notes->add(name, value);
  }

  // A short text about this step ("why", "pruned: no legal move"), shown
  // with it like a number; the step's texts hold 200 bytes together, and
  // what goes past is cut off and counted. The plain agent keeps none.
  void note(std::string_view name, std::string_view text) const {
    if (notes) notes->add(name, text);
  }
};

step_pair choose_step(const step_view& view);
