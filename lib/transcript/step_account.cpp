/*
 * Copies the facts of a step account into JSON, merges two accounts, and derives a few facts from
 * one. Writing and merging walk the same key tables and skip what is absent, so an absent fact is
 * neither written as null nor allowed to erase one already held.
 */
#include "lib/transcript/step_account.h"

#include <cmath>

namespace transcript {
namespace {

bool held(const nlohmann::json& v) { return !v.is_null(); }
template <typename T>
bool held(const std::optional<T>& v) { return v.has_value(); }

template <typename Line, typename T>
void put_value(Line& l, const char* name, const std::optional<T>& v) {
  l[name] = *v;
}
template <typename Line>
void put_value(Line& l, const char* name, const nlohmann::json& v) {
  l[name] = v;
}

template <typename Line>
void put_all(Line& l, const step_account& a) {
  // The fold visits the keys in table order, which is the order an ordered_json keeps.
  std::apply([&](const auto&... key) {
    ((held(a.*key.member) ? put_value(l, key.name, a.*key.member) : void()), ...);
  }, ACCOUNT_KEYS);
  for (const step_time_key& key : STEP_TIME_KEYS)
    if (a.times.*key.time) l[key.name] = *(a.times.*key.time);
  if (a.cause) l[CAUSE_KEY.name] = *a.cause;
}

}  // namespace

void put_account(nlohmann::ordered_json& l, const step_account& a) { put_all(l, a); }

nlohmann::json account_json(const step_account& a) {
  nlohmann::json l = nlohmann::json::object();
  put_all(l, a);
  return l;
}

step_account player_part(const step_account& a) {
  step_account p;
  p.sent = a.sent;
  p.offers = a.offers;
  p.notes = a.notes;
  p.notes_dropped = a.notes_dropped;
  p.note_bytes_cut = a.note_bytes_cut;
  p.threw = a.threw;
  return p;
}

// `notes` is taken whole: the later object replaces the earlier one, with no merging name by name.
void merge_account(step_account& into, const step_account& later) {
  std::apply([&](const auto&... key) {
    ((held(later.*key.member) ? void(into.*key.member = later.*key.member) : void()), ...);
  }, ACCOUNT_KEYS);
  for (const step_time_key& key : STEP_TIME_KEYS)
    if (later.times.*key.time) into.times.*key.time = later.times.*key.time;
  if (later.cause) into.cause = later.cause;
}

std::optional<double> headroom_ms(const step_times& t) {
  if (!t.deadline_ms || !t.returned_ms) return std::nullopt;
  // Returned at 1480 for a deadline of 1500 gives 20; at 1510, -10.
  return *t.deadline_ms - *t.returned_ms;
}

void settle_cause(step_account& a) {
  // An absent `late` does not equal false, so a step of unknown lateness keeps its cause.
  if (a.cause && a.late == false) a.cause.reset();
}

void take_notes(step_account& a, const step_notes& notes) {
  if (notes.empty()) return;
  nlohmann::json kept = nlohmann::json::object();
  for (const step_notes::entry& e : notes) {
    // Indexing creates a new name's entry as null, and a NaN or infinity leaves it that way.
    nlohmann::json& v = kept[e.name()];
    if (e.is_text)
      v = std::string(notes.text(e));
    else if (std::isfinite(e.value))
      v = e.value;
  }
  a.notes = kept;
  if (notes.dropped()) a.notes_dropped = notes.dropped();
  if (notes.text_cut()) a.note_bytes_cut = int(notes.text_cut());
}

}  // namespace transcript
