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

decision decide_once(const transcript::match& m, const transcript::state_record& s) {
  decision out{};
  std::thread worker([&] {
    const step_view view{m.grid_a,      m.grid_b,  s.extra,   s.primary_record,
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

std::vector<state_timing> replay_states(const transcript::match& m, int repeat) {
  std::vector<state_timing> out;
  for (const transcript::state_record& s : m.states) {
    std::vector<double> times;
    step_pair first{};
    for (int run = 0; run < repeat; ++run) {
      decision d = decide_once(m, s);
      if (run == 0) first = d.step;
      times.push_back(d.ms);
    }
    out.push_back({s.index, transcript::figures_of(times).median, first});
  }
  return out;
}

}  // namespace replay
