/*
 * Checks a transcript's lines one at a time, against the rules of their type and against the lines
 * before them, and throws invalid at the first fault. line_checker::take holds the known keys to
 * their types, then goes by line number, type and sender to a check that may fill the entry's
 * record. The order between lines lives in a few marks of the checker, so one checker must see a
 * file's lines in file order. Triples taken out during parsing are collected by taken_triples and
 * moved into the state's record here.
 */
#include <algorithm>
#include <limits>

#include "lib/transcript/line_checks.h"
#include "lib/transcript/state_digest.h"

namespace transcript {
namespace {

using nlohmann::json;

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

const json& field(const json& l, const char* name) {
  auto at = l.find(name);
  if (at == l.end()) throw invalid{"no " + quoted(name)};
  return *at;
}

bool is_int32(const json& v) {
  // The parser keeps a non-negative integer as unsigned 64-bit. It is compared as such because
  // 18446744073709551615 read as signed would be -1 and pass.
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max());
  if (!v.is_number_integer()) return false;
  std::int64_t n = v.get<std::int64_t>();
  return n >= std::numeric_limits<std::int32_t>::min() &&
         n <= std::numeric_limits<std::int32_t>::max();
}

std::int32_t int32_of(const json& v, const std::string& what) {
  if (!is_int32(v)) throw invalid{what + " is not a 32-bit integer"};
  return std::int32_t(v.get<std::int64_t>());
}

std::int32_t int32_field(const json& l, const char* name) {
  return int32_of(field(l, name), quoted(name));
}

double time_of(const json& v, const std::string& what) {
  if (!v.is_number()) throw invalid{what + " is not a number"};
  double ms = v.get<double>();
  // The range is tested in the positive and then negated, so that a NaN, for which these
  // comparisons are false, is refused too.
  if (!(ms >= 0 && ms <= MAX_MS)) throw invalid{what + " is out of range (0 to 1e9 ms)"};
  return ms;
}

double time_field(const json& l, const char* name) { return time_of(field(l, name), quoted(name)); }

std::string string_field(const json& l, const char* name) {
  const json& v = field(l, name);
  if (!v.is_string()) throw invalid{quoted(name) + " is not a string"};
  return v.get<std::string>();
}

template <std::size_t N>
bool read_row(const json& v, std::array<std::int32_t, N>& row) {
  if (!v.is_array() || v.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!is_int32(v[i])) return false;
    row[i] = std::int32_t(v[i].get<std::int64_t>());
  }
  return true;
}

template <std::size_t N>
void row_field(const json& l, const char* name, std::array<std::int32_t, N>& row) {
  if (!read_row(field(l, name), row))
    throw invalid{quoted(name) + " is not " + std::to_string(N) + " integers"};
}

template <std::size_t ROWS, std::size_t COLUMNS>
void rows_field(const json& l, const char* name,
                std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows) {
  const json& v = field(l, name);
  bool fits = v.is_array() && v.size() == ROWS;
  // `fits` in the condition ends the loop at the first bad row, and keeps v[r] from being read
  // when the number of rows is wrong.
  for (std::size_t r = 0; fits && r < ROWS; ++r) fits = read_row(v[r], rows[r]);
  if (!fits)
    throw invalid{quoted(name) + " is not " + std::to_string(ROWS) + " rows of " +
                  std::to_string(COLUMNS) + " integers"};
}

std::string bad_triple(std::size_t i) { return "triple " + std::to_string(i) + " is not 3 integers"; }

triples_data triples_field(const json& l) {
  const json& v = field(l, "triples");
  if (!v.is_array()) throw invalid{"\"triples\" is not a list"};
  triples_data triples(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!read_row(v[i], triples[i])) throw invalid{bad_triple(i)};
  return triples;
}

std::optional<double> optional_time(const json& l, const char* name) {
  if (!l.contains(name)) return std::nullopt;
  return time_field(l, name);
}

void check_known(const json& l, const known_key& key) {
  auto at = l.find(key.name);
  // A known key may be missing here; the check of a line's own type decides which keys it must
  // have.
  if (at == l.end()) return;
  const json& v = *at;
  std::string name = quoted(key.name);
  switch (key.kind) {
    case kind_of_value::text:
      if (!v.is_string()) throw invalid{name + " is not a string"};
      break;
    case kind_of_value::int32:
      int32_of(v, name);
      break;
    case kind_of_value::integer:
      if (!v.is_number_integer()) throw invalid{name + " is not an integer"};
      break;
    case kind_of_value::time:
      time_of(v, name);
      break;
    case kind_of_value::time_or_null:
      if (!v.is_null()) time_of(v, name);
      break;
    case kind_of_value::flag:
      if (!v.is_boolean()) throw invalid{name + " is not true or false"};
      break;
    case kind_of_value::object:
      if (!v.is_object()) throw invalid{name + " is not an object"};
      break;
  }
}

// A state is whole when its bytes are those its count calls for; then its
// triples must be as many as the count says.
bool arrived_whole(const json& l, std::size_t triples) {
  std::int64_t count = int32_field(l, "count");
  // check_known has already held "bytes" to an integer, so the get below cannot throw.
  const json& bytes = field(l, "bytes");
  if (count < 0 || bytes.get<std::int64_t>() != state_message_bytes(count))
    return false;
  // Reached only by a state whose byte count fits its "count". One cut short has returned false
  // above, and its triples may be fewer than it announced.
  if (std::uint64_t(count) != triples)
    throw invalid{"count " + std::to_string(count) + " does not match its " +
                  std::to_string(triples) + " triples"};
  return true;
}

int count_field(const json& l, const char* name) {
  std::int32_t n = int32_field(l, name);
  if (n < 0) throw invalid{quoted(name) + " is negative"};
  return n;
}

// One fact of a step's account, as its line holds it; each kind of fact is
// checked as its type needs.
void read_value(const json& l, const char* name, std::optional<double>& v) {
  if (!field(l, name).is_null()) v = time_field(l, name);  // a decision line's may be null
}
void read_value(const json& l, const char* name, std::optional<bool>& v) {
  if (!field(l, name).is_boolean()) throw invalid{quoted(name) + " is not true or false"};
  v = l[name].get<bool>();
}
void read_value(const json& l, const char* name, std::optional<int>& v) {
  v = count_field(l, name);
}
void read_value(const json& l, const char* name, std::optional<std::string>& v) {
  v = string_field(l, name);
}
void read_value(const json& l, const char* name, json& v) {
  const json& notes = field(l, name);
  bool values = notes.is_object() && std::all_of(notes.begin(), notes.end(), [](const json& n) {
                  return n.is_number() || n.is_null() || n.is_string();
                });
  if (!values) throw invalid{quoted(name) + " is not an object of numbers and texts"};
  v = notes;
}

// "A", "B" or "C": the words a line may give for `name`.
template <std::size_t N>
void check_word(const char* name, const std::optional<std::string>& word,
                const char* const (&words)[N]) {
  if (!word || std::find(std::begin(words), std::end(words), *word) != std::end(words)) return;
  std::string all;
  for (std::size_t i = 0; i < N; ++i)
    all += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + quoted(words[i]);
  throw invalid{quoted(name) + " is not " + (N > 3 ? "one of " : "") + all};
}

}  // namespace

// What a recording tells of the player's way to its step, on the step's
// line or, for a step that went out before its worker returned, on its
// decision line; read by ACCOUNT_KEYS, in the spelling of every version.
void read_account(const json& l, step_account& a) {
  // Each key pairs a name with a pointer to a member of the account, and the member's type picks
  // the read_value that checks it. A key the line lacks leaves its member as it was, so step() and
  // decision() both start from a fresh record.
  std::apply([&](const auto&... key) {
    ((l.contains(key.name) ? read_value(l, key.name, a.*key.member) : void()), ...);
  }, ACCOUNT_KEYS);
  for (const step_time_key& key : STEP_TIME_KEYS) a.times.*key.time = optional_time(l, key.name);
  if (l.contains(CAUSE_KEY.name)) read_value(l, CAUSE_KEY.name, a.*CAUSE_KEY.member);
  check_word("sent", a.sent, SENT_WORDS);
  check_word(CAUSE_KEY.name, a.cause, STEP_CAUSES);
  // Earlier versions: "cause": "threw" with the exception's "message".
  if (!a.threw && a.cause == "threw" && l.contains("message")) a.threw = string_field(l, "message");
  settle_cause(a);
}

// At depth 1 the parser reports the line's own keys and values, at depth 2 the elements of a list
// held by one of them; the numbers in a triple come deeper and pass untouched. For
// [[1,2,3],7,[4,5]] `seen` ends at 3, `triples` holds the one good row, and `bad_at` is 1, set by
// the 7 and not moved by the short row after it.
bool taken_triples::take(int depth, json::parse_event_t event, json& parsed) {
  using event_t = json::parse_event_t;
  if (depth == 1) {
    if (event == event_t::key) {
      named = parsed == "triples";  // a key given twice: the last one counts
      if (named) *this = {{}, 0, std::nullopt, true, false};
    }
    // True only from the list's opening bracket: its closing one, also at depth 1, and the next
    // key both make it false again.
    inside = named && event == event_t::array_start;  // none other is a list
    return true;
  }
  if (!inside || depth != 2 || event == event_t::object_end) return true;
  if (event != event_t::array_end) ++seen;  // an element of the list begins
  if (event == event_t::array_start) return true;
  triple_entry triple;
  if (event == event_t::array_end && read_row(parsed, triple)) {
    triples.push_back(triple);
    // Dropping the finished row leaves the list in the line empty but present, and state() still
    // checks that it is a list.
    return false;
  }
  if (!bad_at) bad_at = seen - 1;
  return event == event_t::object_start;  // the rest of an object still comes
}

void line_checker::take(entry& e, taken_triples* taken) {
  // Set for every line, null included, so that state() cannot use what was taken from an earlier
  // one.
  taken_ = taken;
  for (const known_key& key : KNOWN_KEYS) check_known(e.line, key);
  // Stays `other` for a line that fills no record, such as a greeting or a close, and for a state
  // that did not arrive whole.
  e.kind = line_kind::other;
  if (e.number == 1) {
    header(e.line);
    e.kind = line_kind::header;
  } else {
    message(e);
  }
}

// Only a file without lines is refused. One that stops midway passes, even with steps still
// waiting for their decision time.
void line_checker::finish(int lines_read) const {
  if (lines_read == 0) throw invalid{"empty: no match line"};
}

void line_checker::header(const json& l) {
  if (!l.contains("type") || l["type"] != "match")
    throw invalid{"no match line: line 1 is not of type \"match\""};
  std::int32_t format = int32_field(l, "format");
  if (format != 1)
    throw invalid{"format " + std::to_string(format) + " is not one this reader knows (1)"};
  string_field(l, "source");
}

void line_checker::message(entry& e) {
  const json& l = e.line;
  time_field(l, "ms");
  std::string from = string_field(l, "from"), type = string_field(l, "type");
  // These three types are settled before `from` is compared, as they may have other senders: a
  // "dropped" line comes from "recorder", which the last throw would refuse. The comma runs both
  // checks for their throws alone.
  if (type == "bytes") return void((string_field(l, "why"), string_field(l, "hex")));
  if (type == "close") return;  // "how", if any, is checked as a known key
  if (type == "dropped") return dropped(l);
  if (from == "server") return from_server(e, type);
  if (from == "agent") return from_agent(e, type);
  throw invalid{"\"from\" is \"" + from + "\", neither \"server\" nor \"agent\""};
}

void line_checker::from_server(entry& e, const std::string& type) {
  if (type == "grids") return grids(e);
  if (type == "state") return state(e);
  if (type == "end") return void(int32_field(e.line, "extra"));
  throw invalid{"unknown type \"" + type + "\" from the server"};
}

void line_checker::from_agent(entry& e, const std::string& type) {
  if (type == "greeting" || type == "acknowledgement") return void(int32_field(e.line, "value"));
  if (type == "step") return step(e);
  if (type == "decision") return decision(e);
  throw invalid{"unknown type \"" + type + "\" from the agent"};
}

void line_checker::grids(entry& e) {
  const json& l = e.line;
  if (grids_seen_) throw invalid{"a second grids line"};
  grids_seen_ = true;
  e.kind = line_kind::grids;
  // Emptied first, since with status 0 the grids are not read and would otherwise keep what the
  // entry held before.
  e.grids = {};
  e.grids.extra = int32_field(l, "extra");
  e.grids.status = int32_field(l, "status");
  if (e.grids.status == 0) return;
  rows_field(l, "grid_a", e.grids.grid_a);
  rows_field(l, "grid_b", e.grids.grid_b);
}

void line_checker::state(entry& e) {
  const json& l = e.line;
  if (!grids_seen_) throw invalid{"a state before the grids"};
  int index = int32_field(l, "index");
  // States are numbered 0, 1, 2 without a gap, and one that did not arrive whole uses up its
  // number too.
  if (index != states_sent_)
    throw invalid{"state " + std::to_string(index) + " where state " +
                  std::to_string(states_sent_) + " was next"};
  ++states_sent_;
  state_record& s = e.state;
  s = state_record{};
  s.index = index;
  s.ms = time_field(l, "ms");
  s.extra = int32_field(l, "extra");
  s.status = int32_field(l, "status");
  if (s.status == 0) throw invalid{"a state with status 0"};
  row_field(l, "primary_record", s.primary_record);
  rows_field(l, "secondary_records", s.secondary_records);
  rows_field(l, "pairs", s.pairs);
  if (!taken_) {
    s.triples = triples_field(l);
  } else if (taken_->bad_at) {
    throw invalid{bad_triple(*taken_->bad_at)};
  } else {
    // The taken rows are gone from the line, but the key itself must still hold a list: a 5 in its
    // place would leave `bad_at` empty and no triples.
    if (!field(l, "triples").is_array()) throw invalid{"\"triples\" is not a list"};
    s.triples = std::move(taken_->triples);
  }
  if (l.contains("digest")) {
    s.digest = digest_of_text(string_field(l, "digest"));
    if (!s.digest) throw invalid{"\"digest\" is not 16 hex digits"};
  }
  // A state cut short is let through as `other`, with no triples, and last_whole_ does not move,
  // so no step may answer it.
  if (!arrived_whole(l, s.triples.size())) {
    s.triples = {};
    return;
  }
  last_whole_ = index;
  e.kind = line_kind::state;
}

void line_checker::step(entry& e) {
  const json& l = e.line;
  step_record& s = e.step;
  s = step_record{};
  s.index = int32_field(l, "index");
  s.ms = time_field(l, "ms");
  if (!read_row(field(l, "step"), s.step)) throw invalid{"\"step\" is not 2 integers"};
  std::string awaiting = last_whole_ == last_step_ ? "no state awaits one"
                                                   : "state " + std::to_string(last_whole_) +
                                                         " awaits it";
  // A step must answer the latest whole state, once. After whole states 0 and 1, a step for 0 is
  // refused and one for 1 is taken; then both marks are 1 and a second is refused. Both start at
  // -1, so the second test also stops a step for -1 before any state.
  if (s.index != last_whole_ || last_whole_ == last_step_)
    throw invalid{"a step for state " + std::to_string(s.index) + ", but " + awaiting};
  last_step_ = s.index;
  s.latency_ms = optional_time(l, "latency_ms");
  read_account(l, s);
  // A step that went out before its worker returned gets its time later.
  if (!s.decision_ms && (s.late == true || s.sent == "offer")) awaiting_time_.insert(s.index);
  e.kind = line_kind::step;
}

// The decision of a step that went out late or as an offer, in a line of its
// own since the step's line went out first; its time is null when the
// recording ended before the worker returned.
void line_checker::decision(entry& e) {
  const json& l = e.line;
  int index = int32_field(l, "index");
  // erase both tests and clears the mark, so a second decision for the same state is refused.
  if (awaiting_time_.erase(index) == 0)
    throw invalid{"a decision for state " + std::to_string(index) +
                  ", but no late or offered step awaits its time"};
  e.step = step_record{};
  e.step.index = index;
  e.step.ms = time_field(l, "ms");
  // Called for its throw alone: the time may be null but the key must be there, and read_account
  // would pass over a missing one.
  field(l, "decision_ms");
  read_account(l, e.step);
  e.kind = line_kind::decision;
}

// The recording stopped taking notes: what follows in the match is not in it.
void line_checker::dropped(const json& l) {
  const json& notes = field(l, "notes");
  if (!notes.is_number_integer() || notes.get<std::int64_t>() < 0)
    throw invalid{"\"notes\" is not a count"};
}

}  // namespace transcript
