// What a comparison knows of one run of a player over a match's states,
// whichever file it came from (a recording, or a replay's --json): one
// adapter (run_reader.h) fills it, and everything else reads only this.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "lib/transcript/read.h"
#include "link/layouts.h"

namespace compare {

// A few values by name, kept flat: a state holds one or two notes, and a
// tree for each of a hundred thousand states would cost several times them.
template <class T>
class by_name {
 public:
  using item = std::pair<std::string, T>;
  // The value of `name`, or nullptr.
  const T* find(const std::string& name) const {
    for (const item& i : items_)
      if (i.first == name) return &i.second;
    return nullptr;
  }
  void set(std::string name, T value) {
    for (item& i : items_)
      if (i.first == name) {
        i.second = std::move(value);
        return;
      }
    items_.emplace_back(std::move(name), std::move(value));
  }
  typename std::vector<item>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<item>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<item> items_;
};

// One state as the run played it.
struct state_run {
  int index = 0;
  // What went out, as the agent sent it or would have: the return, the
  // latest offer in time, or the default. None when the run has no step
  // for the state.
  std::optional<step_pair> step;
  std::string sent;  // "return", "offer" or "default"; empty when not known (short: no allocation)
  std::optional<int> offers;          // calls of view.offer
  std::optional<double> decision_ms;  // choose_step's own time
  std::optional<double> headroom_ms;  // the deadline less the return; negative when late
  bool late = false;                  // the default went out, for want of an answer
  const char* cause = nullptr;        // a late step's, one of STEP_CAUSES, when the run says
  by_name<double> notes;       // the player's numbers
  by_name<std::string> texts;  // the player's words
  transcript::step_times timeline;    // as the run has it: a recording's, none in a replay
  std::optional<std::uint64_t> digest;  // of the state's values, when the run carries one
  std::optional<std::uint32_t> triples;  // the state's triple count, when the run has it (a recording)
  // Under a replay's --repeat, every run's step in the order they ran.
  std::vector<step_pair> repeats;
};

// The machine's load as a recording tells it (its first line and its
// agent's last): the 1-minute load average and the cores.
struct machine_load {
  double load = 0;
  unsigned cores = 0;
};

struct run {
  std::string file;
  std::string kind;   // "recording", "replay", "transcript"
  std::string about;  // who played it, in words: "player agent", "replay of a.jsonl"
  // By index, rising; a deque, which grows without copying what it holds,
  // and keeps each state where it is for the comparison's pointers.
  std::deque<state_run> states;
  bool digests = false;  // every state carries its digest
  std::optional<std::string> cut;  // the reader's word on a last line cut short
  std::optional<machine_load> load_at_start, load_at_end;  // a recording's, when it tells them
};

}  // namespace compare
