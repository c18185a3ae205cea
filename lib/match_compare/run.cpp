/*
 * Packs a state's small facts into bits and bytes, and moves its notes, texts and timeline to and
 * from the run's spool. put_aside writes them as one line of JSON and keeps the line's place in
 * the state; aside_of reads that place back. A change to the form aside_text writes must be
 * matched in aside_from.
 */
#include "lib/match_compare/run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

namespace compare {
namespace {

using nlohmann::json;

// The fields fill this exactly: 8 bytes for aside, 8 for the step, 8 for triples and offers, 16
// for the two times, 8 for the digest, and 8 for known_, sent_, cause_ and index. One more field
// makes it 64, while known_ still has five bits free.
static_assert(sizeof(state_run) <= 56, "a state of a run is held for every state: keep it small");

// The place + 1 of `word` among `words`; 0 when it is not among them.
template <std::size_t N>
std::uint8_t place_of(const char* const (&words)[N], const char* word) {
  // A null word ends the loop before strcmp sees it, so set_cause(nullptr) clears the cause.
  for (std::size_t i = 0; word && i < N; ++i)
    if (std::strcmp(words[i], word) == 0) return std::uint8_t(i + 1);
  return 0;
}

// An aside as its spool's line: {"notes":[[name,number],...],
// "texts":[[name,text],...],"timeline":[ms or null, in STEP_TIME_KEYS'
// order]}, each part only when it holds something. The parser gives back
// each number as it was.
std::string aside_text(const state_aside& a) {
  json out = json::object();
  if (!a.notes.empty()) {
    json& notes = out["notes"] = json::array();
    for (const auto& [name, value] : a.notes) notes.push_back(json::array({name, value}));
  }
  if (!a.texts.empty()) {
    json& texts = out["texts"] = json::array();
    for (const auto& [name, text] : a.texts) texts.push_back(json::array({name, text}));
  }
  json timeline = json::array();
  bool timed = false;
  // A time is known by its position alone, so a missing one must still take its place as null.
  for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS) {
    const std::optional<double>& t = a.timeline.*key.time;
    timed = timed || t;
    timeline.push_back(t ? json(*t) : json());
  }
  if (timed) out["timeline"] = std::move(timeline);
  // By default dump throws on text that is not valid UTF-8; with replace, the bad bytes become
  // U+FFFD and read back as that.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

state_aside aside_from(const std::string& text) {
  state_aside a;
  json in = json::parse(text, nullptr, false);
  if (!in.is_object()) throw aside_lost{"a state put aside reads back as something else"};
  if (auto notes = in.find("notes"); notes != in.end())
    for (const json& item : *notes) a.notes.set(item[0].get<std::string>(), item[1].get<double>());
  if (auto texts = in.find("texts"); texts != in.end())
    for (const json& item : *texts)
      a.texts.set(item[0].get<std::string>(), item[1].get<std::string>());
  if (auto timeline = in.find("timeline"); timeline != in.end()) {
    std::size_t i = 0;
    for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS) {
      // at() throws when the list is shorter than STEP_TIME_KEYS, and aside_of turns that into
      // aside_lost.
      const json& t = timeline->at(i++);
      if (!t.is_null()) a.timeline.*key.time = t.get<double>();
    }
  }
  return a;
}

}  // namespace

bool state_aside::empty() const {
  return notes.empty() && texts.empty() &&
         std::none_of(std::begin(transcript::STEP_TIME_KEYS), std::end(transcript::STEP_TIME_KEYS),
                      [&](const transcript::step_time_key& key) {
                        return (timeline.*key.time).has_value();
                      });
}

const char* state_run::sent() const { return sent_ ? transcript::SENT_WORDS[sent_ - 1] : ""; }

void state_run::set_sent(const std::string& word) {
  sent_ = place_of(transcript::SENT_WORDS, word.c_str());
}

const char* state_run::cause() const {
  return cause_ ? transcript::STEP_CAUSES[cause_ - 1] : nullptr;
}

void state_run::set_cause(const char* cause) { cause_ = place_of(transcript::STEP_CAUSES, cause); }

void state_run::set_repeats(const std::vector<step_pair>& steps) {
  flag(REPEATED, steps.size() > 1);
  // Comparing neighbours is enough: if the steps are not all equal, some two in a row differ.
  // [2,1], [2,1], [0,1] sets both bits, a single step neither.
  flag(DISAGREE, std::adjacent_find(steps.begin(), steps.end(), std::not_equal_to<>()) !=
                     steps.end());
}

void state_run::set_aside_holds(const state_aside& a) {
  flag(NOTES, !a.notes.empty());
  flag(TEXTS, !a.texts.empty());
}

bool run::put_aside(state_run& s, const state_aside& a) {
  s.set_aside_holds(a);
  if (a.empty()) {
    s.aside = -1;
    return true;
  }
  // Taken before add, while the end is still where the new line will start. Putting a state aside
  // again adds another line and moves its place there.
  s.aside = spool_.end();
  return spool_.add(aside_text(a));
}

state_aside run::aside_of(const state_run& s) const {
  if (s.aside < 0) return {};
  std::string text;
  if (!spool_.read_at(s.aside, text))
    throw aside_lost{spool_.error().empty() ? "a state put aside is missing" : spool_.error()};
  try {
    return aside_from(text);
  } catch (const json::exception&) {
    throw aside_lost{"a state put aside reads back as something else"};
  }
}

}  // namespace compare
