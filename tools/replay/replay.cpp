/*
 * Plays a transcript through choose_step while it is being read, so that the states need not be
 * held in memory. replay_stream hands each state, with the latest grids before it, to play_state,
 * which times it over `repeat` calls of decide_once.
 */
#include "tools/replay/replay.h"

#include <chrono>
#include <thread>

#include "agent/decision.h"
#include "agent/turn_loop.h"
#include "tools/transcript/figures.h"

namespace replay {
namespace {

using clock = std::chrono::steady_clock;

struct decision {
  step_pair step;
  double ms;
};

// The worker uses the arguments and `out` by reference, so it must be joined before the return. A
// late decision is waited for and timed in full.
decision decide_once(const transcript::grids_record& grids, const transcript::state_record& s) {
  decision out{};
  std::thread worker([&] {
    const step_view view{grids.grid_a,  grids.grid_b, s.extra,   s.primary_record,
                         s.secondary_records, s.pairs, s.triples, s.index,
                         clock::now() + std::chrono::milliseconds(STEP_DEADLINE_MS)};
    clock::time_point began = clock::now();
    out.step = choose_step(view);
    out.ms = std::chrono::duration<double, std::milli>(clock::now() - began).count();
  });
  worker.join();
  return out;
}

}  // namespace

// The median keeps one slow run from counting: 12, 30 and 14 ms give 14. The step is the first
// run's, as a player may choose otherwise on a repeat.
state_timing play_state(const transcript::grids_record& grids,
                        const transcript::state_record& s, int repeat) {
  std::vector<double> times;
  step_pair first{};
  for (int run = 0; run < repeat; ++run) {
    decision d = decide_once(grids, s);
    if (run == 0) first = d.step;
    times.push_back(d.ms);
  }
  return {s.index, transcript::figures_of(times).median, first};
}

replayed replay_stream(transcript::stream& in, int repeat, const line_reader& also) {
  replayed out;
  in.triples_in_records_only();  // a page, too, takes them from the records
  transcript::grids_record grids;
  transcript::entry e;
  while (in.next(e)) {
    if (e.kind == transcript::line_kind::grids) grids = e.grids;
    if (e.kind == transcript::line_kind::state)
      out.timings.push_back(play_state(grids, e.state, repeat));
    // Must come before a header entry is moved from below.
    if (also) also(e);
    if (e.kind == transcript::line_kind::header)
      transcript::append(out.match, std::move(e));
    else if (e.kind == transcript::line_kind::step)
      out.match.steps.push_back(e.step);  // the summary compares them; their lines can go
  }
  return out;
}

}  // namespace replay
