// What a comparison knows of one run of a player over a match's states,
// whichever file it came from (a recording, or a replay's --json): one
// adapter (run_reader.h) fills it, and everything else reads only this.
//
// A run of a million states is held in a few tens of megabytes: each state
// keeps in memory only the numbers a pairing walks over every state (its
// step, digest, times, verdict and counts, fixed-width), and puts the rest
// (the player's notes and words, the step's timeline), which the notes'
// figures and the page read for some states, aside on disk in the run's
// spool (lib/text/spool.h), to be read back by its place.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/text/spool.h"
#include "lib/transcript/read.h"
#include "link/layouts.h"

namespace compare {

// A few values by name, kept flat: a state holds one or two notes.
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
  bool empty() const { return items_.empty(); }
  typename std::vector<item>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<item>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<item> items_;
};

// What a state holds that is not walked over every state: put aside on
// disk while the run is read, read back for the states that need it.
struct state_aside {
  by_name<double> notes;       // the player's numbers
  by_name<std::string> texts;  // the player's words
  transcript::step_times timeline;  // as the run has it: a recording's, none in a replay

  bool empty() const;
};

// One state as the run played it: fixed-width fields, each optional one
// with a bit of `known_`, read and set through its accessors. A figure
// added later takes a field and, when optional, a bit of its own.
class state_run {
 public:
  // Where the state's aside is in its run's spool; -1: it has none.
  std::int64_t aside = -1;

  // the default went out, for want of an answer
  bool late() const { return known_ & LATE; }
  void set_late(bool on) { flag(LATE, on); }

  // What went out, as the agent sent it or would have: the return, the
  // latest offer in time, or the default. None when the run has no step
  // for the state.
  std::optional<step_pair> step() const { return get(STEP, step_); }
  void set_step(const std::optional<step_pair>& v) { put(STEP, step_, v); }
  // choose_step's own time
  std::optional<double> decision_ms() const { return get(DECISION, decision_ms_); }
  void set_decision_ms(const std::optional<double>& v) { put(DECISION, decision_ms_, v); }
  // the deadline less the return; negative when late
  std::optional<double> headroom_ms() const { return get(HEADROOM, headroom_ms_); }
  void set_headroom_ms(const std::optional<double>& v) { put(HEADROOM, headroom_ms_, v); }
  // of the state's values, when the run carries one
  std::optional<std::uint64_t> digest() const { return get(DIGEST, digest_); }
  void set_digest(const std::optional<std::uint64_t>& v) { put(DIGEST, digest_, v); }
  // How many triples the state held, when the run's file tells (a
  // recording's state line; a replay's --json does not).
  std::optional<std::uint32_t> triples() const { return get(TRIPLES, triples_); }
  void set_triples(const std::optional<std::uint32_t>& v) { put(TRIPLES, triples_, v); }
  // calls of view.offer
  std::optional<int> offers() const { return get(OFFERS, offers_); }
  void set_offers(const std::optional<int>& v) { put(OFFERS, offers_, v); }

  // "return", "offer" or "default" (one of transcript::SENT_WORDS); empty
  // when not known.
  const char* sent() const;
  void set_sent(const std::string& word);  // a word not among them: not known
  // A late step's cause, one of transcript::STEP_CAUSES, when the run says;
  // else nullptr.
  const char* cause() const;
  void set_cause(const char* cause);  // a cause not among them: none

  // Under a replay's --repeat: more than one run's step, and whether they
  // disagree, all a comparison asks of them.
  bool repeated() const { return known_ & REPEATED; }
  bool repeats_disagree() const { return known_ & DISAGREE; }
  void set_repeats(const std::vector<step_pair>& steps);

  // What the aside holds, known without reading it.
  bool has_notes() const { return known_ & NOTES; }
  bool has_texts() const { return known_ & TEXTS; }
  void set_aside_holds(const state_aside& a);

 private:
  enum bit : std::uint16_t {
    STEP = 1 << 0, DECISION = 1 << 1, HEADROOM = 1 << 2, DIGEST = 1 << 3,
    TRIPLES = 1 << 4, OFFERS = 1 << 5, REPEATED = 1 << 6, DISAGREE = 1 << 7,
    NOTES = 1 << 8, TEXTS = 1 << 9, LATE = 1 << 10,
  };
  template <class T>
  std::optional<T> get(bit b, const T& field) const {
    return known_ & b ? std::optional<T>(field) : std::nullopt;
  }
  template <class T>
  void put(bit b, T& field, const std::optional<T>& v) {
    field = v.value_or(T{});
    known_ = std::uint16_t(v ? known_ | b : known_ & ~b);
  }
  void flag(bit b, bool on) { known_ = std::uint16_t(on ? known_ | b : known_ & ~b); }

  step_pair step_{};
  std::uint32_t triples_ = 0;
  std::int32_t offers_ = 0;
  double decision_ms_ = 0, headroom_ms_ = 0;
  std::uint64_t digest_ = 0;
  std::uint16_t known_ = 0;
  std::uint8_t sent_ = 0;   // 1 + its place in SENT_WORDS; 0: not known
  std::uint8_t cause_ = 0;  // 1 + its place in STEP_CAUSES; 0: none

 public:
  int index = 0;  // last, where it fills the fields' row of 8 bytes
};

// The machine's load as a recording tells it (its first line and its
// agent's last): the 1-minute load average and the cores.
struct machine_load {
  double load = 0;
  unsigned cores = 0;
};

// What reading a state's aside back met: the spool's words.
struct aside_lost {
  std::string what;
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

  // Puts `a` aside as the state's (an empty one: nothing); false, with
  // aside_error() set, when the disk would not take it.
  bool put_aside(state_run& s, const state_aside& a);
  // The state's aside as it was put; throws aside_lost when it cannot be
  // read back.
  state_aside aside_of(const state_run& s) const;
  const std::string& aside_error() const { return spool_.error(); }
  // The spool closed (a program that keeps many runs, but needs no more of
  // their asides, keeps no file open for each).
  void drop_asides() { spool_ = {}; }

 private:
  mutable text::spool spool_;  // reading back moves its place
};

}  // namespace compare
