#include "lib/transcript/quick_lines.h"

#include "lib/transcript/line_checks.h"

#if STEP_AGENT_QUICK_READER

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <simdjson.h>

#include "lib/transcript/state_digest.h"

namespace transcript {
// Named rather than anonymous: quick_take, line_checker's friend, holds
// these parts and must not be of a type that only this file can name.
namespace quick_parts {

namespace dom = simdjson::dom;
using dom::element_type;

// The line is left to the tree: thrown at the first thing this reader does
// not take, before anything outside the line's own entry has changed.
struct to_tree {};

// Longer lines go through the tree, which takes their triples out as it
// parses: the parser's buffers grow to the longest line it has seen, some
// six times its length, and stay.
constexpr std::size_t QUICK_LINE_BYTES = std::size_t(16) << 20;

// Every key the checks look up by name, each with a slot of its own.
constexpr std::string_view NAMES[] = {
    "type",       "from",          "source",         "player",      "started",
    "why",        "hex",           "how",            "sent",        "message",
    "cause",      "threw",         "format",         "status",      "extra",
    "index",      "count",         "value",          "bytes",       "ms",
    "latency_ms", "decision_ms",   "late",           "unfinished",  "options",
    "primary_record", "secondary_records", "pairs",  "triples",     "digest",
    "step",       "offers",        "notes",          "notes_dropped", "note_bytes_cut",
    "state_ms",   "worker_ms",     "began_ms",       "returned_ms", "cpu_ms",
    "deadline_ms", "looked_ms",    "sent_ms",       "state_line_ms",
};
constexpr std::size_t SLOTS = std::size(NAMES);

constexpr std::size_t slot_of(std::string_view name) {
  for (std::size_t i = 0; i < SLOTS; ++i)
    if (NAMES[i] == name) return i;
  return SLOTS;
}

// A key's slot, found as the program is compiled: a name without one does
// not compile.
consteval std::size_t slot(std::string_view name) {
  std::size_t found = slot_of(name);
  if (found == SLOTS) throw "a key the quick reader has no slot for";
  return found;
}

// The slots of the names of each length, for a key read from a line: a
// line's dozen keys are each found among a few names, not among all.
constexpr std::size_t LONGEST = 17;
struct by_length {
  std::array<std::array<std::uint8_t, SLOTS>, LONGEST + 1> slots{};
  std::array<std::uint8_t, LONGEST + 1> count{};
};
constexpr by_length BY_LENGTH = [] {
  by_length t;
  for (std::size_t i = 0; i < SLOTS; ++i) {
    std::size_t n = NAMES[i].size();
    t.slots[n][t.count[n]++] = std::uint8_t(i);
  }
  return t;
}();

std::size_t slot_of_key(std::string_view key) {
  if (key.size() > LONGEST) return SLOTS;
  const auto& slots = BY_LENGTH.slots[key.size()];
  for (std::size_t i = 0; i < BY_LENGTH.count[key.size()]; ++i) {
    std::string_view name = NAMES[slots[i]];
    if (name[0] == key[0] && name == key) return slots[i];
  }
  return SLOTS;
}

// The slots of the tables' keys, found once.
constexpr auto KNOWN_SLOTS = [] {
  std::array<std::size_t, std::size(KNOWN_KEYS)> slots{};
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = slot_of(KNOWN_KEYS[i].name);
  return slots;
}();
constexpr auto ACCOUNT_SLOTS =
    std::apply([](const auto&... key) { return std::array{slot_of(key.name)...}; }, ACCOUNT_KEYS);
constexpr auto TIME_SLOTS = [] {
  std::array<std::size_t, std::size(STEP_TIME_KEYS)> slots{};
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = slot_of(STEP_TIME_KEYS[i].name);
  return slots;
}();
constexpr bool all_slotted(const auto& slots) {
  return std::all_of(std::begin(slots), std::end(slots), [](std::size_t s) { return s < SLOTS; });
}
static_assert(all_slotted(KNOWN_SLOTS) && all_slotted(ACCOUNT_SLOTS) && all_slotted(TIME_SLOTS),
              "every key the checks look up has a slot");
static_assert(std::all_of(std::begin(NAMES), std::end(NAMES),
                          [](std::string_view n) { return n.size() <= LONGEST; }),
              "no name is longer than LONGEST");

// The values the format nests: any other key that holds a list or an
// object goes to the tree, which bounds how deep it may nest.
constexpr std::string_view NESTED[] = {"primary_record", "secondary_records", "pairs",
                                       "triples",        "step",              "notes"};

// The line's fields by slot, each key at most once.
struct fields {
  std::array<dom::element, SLOTS> value;
  std::array<bool, SLOTS> held{};

  const dom::element* find(std::size_t slot) const { return held[slot] ? &value[slot] : nullptr; }
  const dom::element& at(std::size_t slot) const {
    if (!held[slot]) throw to_tree{};
    return value[slot];
  }
  // Nested values the line's kind does not read are bounded all the same.
  template <std::size_t N>
  void shallow_unread(const std::size_t (&slots)[N]) const;
};

bool nested(element_type t) { return t == element_type::ARRAY || t == element_type::OBJECT; }

// Whether a value holds no list or object below its rows (`level` 1 being a
// field's own value): deeper ones go to the tree, which bounds nesting.
bool shallow(const dom::element& v, int level = 1) {
  if (!nested(v.type())) return true;
  if (level >= 3) return false;
  if (v.type() == element_type::ARRAY) {
    for (dom::element x : dom::array(v))
      if (!shallow(x, level + 1)) return false;
  } else {
    for (dom::key_value_pair x : dom::object(v))
      if (!shallow(x.value, level + 1)) return false;
  }
  return true;
}

template <std::size_t N>
void fields::shallow_unread(const std::size_t (&slots)[N]) const {
  for (std::size_t slot : slots)
    if (held[slot] && !shallow(value[slot])) throw to_tree{};
}

void collect(dom::object line, fields& f) {
  for (dom::key_value_pair field : line) {
    if (nested(field.value.type()) &&
        std::find(std::begin(NESTED), std::end(NESTED), field.key) == std::end(NESTED))
      throw to_tree{};
    std::size_t slot = slot_of_key(field.key);
    if (slot == SLOTS) continue;  // a key no reader looks up
    if (f.held[slot]) throw to_tree{};  // given twice: the tree keeps the last
    f.held[slot] = true;
    f.value[slot] = field.value;
  }
}

std::int32_t int32_of(const dom::element& v) {
  std::int64_t n;
  if (v.type() != element_type::INT64 || v.get_int64().get(n) ||
      n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    throw to_tree{};
  return std::int32_t(n);
}

bool is_integer(const dom::element& v) {
  return v.type() == element_type::INT64 || v.type() == element_type::UINT64;
}

// A number as the tree has it as a double. "-0" is an integer to the tree
// and a double to simdjson: a negative zero goes to the tree.
double number_of(const dom::element& v) {
  double d;
  switch (v.type()) {
    case element_type::INT64: return double(std::int64_t(v));
    case element_type::UINT64: return double(std::uint64_t(v));
    case element_type::DOUBLE:
      if (v.get_double().get(d) || (d == 0 && std::signbit(d))) throw to_tree{};
      return d;
    default: throw to_tree{};
  }
}

double time_of(const dom::element& v) {
  double ms = number_of(v);
  if (!(ms >= 0 && ms <= MAX_MS)) throw to_tree{};
  return ms;
}

std::string_view text_of(const dom::element& v) {
  std::string_view s;
  if (v.get_string().get(s)) throw to_tree{};
  return s;
}

template <std::size_t N>
void row_of(const dom::element& v, std::array<std::int32_t, N>& row) {
  dom::array list;
  if (v.get_array().get(list)) throw to_tree{};
  std::size_t i = 0;
  for (dom::element x : list) {
    if (i == N) throw to_tree{};
    row[i++] = int32_of(x);
  }
  if (i != N) throw to_tree{};
}

template <std::size_t ROWS, std::size_t COLUMNS>
void rows_of(const dom::element& v, std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows) {
  dom::array list;
  if (v.get_array().get(list)) throw to_tree{};
  std::size_t r = 0;
  for (dom::element row : list) {
    if (r == ROWS) throw to_tree{};
    row_of(row, rows[r++]);
  }
  if (r != ROWS) throw to_tree{};
}

void triples_of(const dom::element& v, triples_data& triples) {
  dom::array list;
  if (v.get_array().get(list)) throw to_tree{};
  triples.clear();
  triples.reserve(list.size());
  for (dom::element t : list) row_of(t, triples.emplace_back());
}

void check_known(const fields& f) {
  for (std::size_t k = 0; k < std::size(KNOWN_KEYS); ++k) {
    const known_key& key = KNOWN_KEYS[k];
    const dom::element* v = f.find(KNOWN_SLOTS[k]);
    if (!v) continue;
    switch (key.kind) {
      case kind_of_value::text: text_of(*v); break;
      case kind_of_value::int32: int32_of(*v); break;
      case kind_of_value::integer:
        if (!is_integer(*v)) throw to_tree{};
        break;
      case kind_of_value::time: time_of(*v); break;
      case kind_of_value::time_or_null:
        if (!v->is_null()) time_of(*v);
        break;
      case kind_of_value::flag:
        if (!v->is_bool()) throw to_tree{};
        break;
      case kind_of_value::object: throw to_tree{};  // only a match line holds one
    }
  }
}

// One fact of a step's account, as read_account (line_checks.h) reads it.
void read_value(const dom::element& v, std::optional<double>& out) {
  if (!v.is_null()) out = time_of(v);
}
void read_value(const dom::element& v, std::optional<bool>& out) {
  bool b;
  if (v.get_bool().get(b)) throw to_tree{};
  out = b;
}
void read_value(const dom::element& v, std::optional<int>& out) {
  std::int32_t n = int32_of(v);
  if (n < 0) throw to_tree{};
  out = n;
}
void read_value(const dom::element& v, std::optional<std::string>& out) {
  out = std::string(text_of(v));
}
// The notes, with each number of the type the tree gives it.
void read_value(const dom::element& v, nlohmann::json& out) {
  dom::object notes;
  if (v.get_object().get(notes)) throw to_tree{};
  out = nlohmann::json::object();
  for (dom::key_value_pair note : notes) {
    nlohmann::json& into = out[std::string(note.key)];
    switch (note.value.type()) {
      case element_type::INT64: {
        std::int64_t n = std::int64_t(note.value);
        into = n >= 0 ? nlohmann::json(std::uint64_t(n)) : nlohmann::json(n);
        break;
      }
      case element_type::UINT64: into = std::uint64_t(note.value); break;
      case element_type::DOUBLE: into = number_of(note.value); break;
      case element_type::STRING: into = std::string(text_of(note.value)); break;
      case element_type::NULL_VALUE: into = nullptr; break;
      default: throw to_tree{};
    }
  }
}

template <std::size_t N>
void check_word(const std::optional<std::string>& word, const char* const (&words)[N]) {
  if (word && std::find(std::begin(words), std::end(words), *word) == std::end(words))
    throw to_tree{};
}

void read_account(const fields& f, step_account& a) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((f.find(ACCOUNT_SLOTS[I]) ? read_value(*f.find(ACCOUNT_SLOTS[I]),
                                            a.*std::get<I>(ACCOUNT_KEYS).member)
                               : void()),
     ...);
  }(std::make_index_sequence<ACCOUNT_SLOTS.size()>());
  for (std::size_t t = 0; t < std::size(STEP_TIME_KEYS); ++t)
    if (const dom::element* v = f.find(TIME_SLOTS[t]))
      a.times.*STEP_TIME_KEYS[t].time = time_of(*v);
  if (const dom::element* v = f.find(slot(CAUSE_KEY.name))) read_value(*v, a.*CAUSE_KEY.member);
  check_word(a.sent, SENT_WORDS);
  check_word(a.cause, STEP_CAUSES);
  // Earlier versions: "cause": "threw" with the exception's "message".
  const dom::element* message = f.find(slot("message"));
  if (!a.threw && a.cause == "threw" && message) a.threw = std::string(text_of(*message));
  settle_cause(a);
}

// An escape or a control byte goes to the tree, which has always judged
// them (a lone surrogate, a raw tab inside a string); a recording's lines
// hold neither, their texts being plain.
bool plain(std::string_view text) {
  // Eight bytes at a time, by the usual tests of a word for a byte below a
  // bound, and for a zero byte (after an exclusive or with '\\'): each
  // leaves a high bit in `odd` when, and only when, the word has such a byte.
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  std::uint64_t odd = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    std::uint64_t slash = w ^ (ones * '\\');
    odd |= (((w - ones * 0x20) & ~w) | ((slash - ones) & ~slash)) & highs;
  }
  for (; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == '\\') return false;
  }
  return odd == 0;
}

}  // namespace quick_parts

using namespace quick_parts;

// The friend of line_checker: each kind of line as line_checker takes it,
// every check made before any of the checker's marks moves.
class quick_take {
 public:
  quick_take(line_checker& c, entry& e, const fields& f) : c_(c), e_(e), f_(f) {}

  void line() {
    check_known(f_);
    time_of(f_.at(slot("ms")));
    std::string_view from = text_of(f_.at(slot("from"))), type = text_of(f_.at(slot("type")));
    if (from == "server" && type == "state") return state();
    if (from == "agent" && type == "step") return step();
    if (from == "agent" && type == "decision") return decision();
    throw to_tree{};
  }

 private:
  // A state that arrived whole; one cut short or with a broken count goes
  // to the tree.
  void state() {
    f_.shallow_unread({slot("step"), slot("notes")});
    if (!c_.grids_seen_) throw to_tree{};
    state_record& s = e_.state;
    s.index = int32_of(f_.at(slot("index")));
    if (s.index != c_.states_sent_) throw to_tree{};
    s.ms = time_of(f_.at(slot("ms")));
    s.extra = int32_of(f_.at(slot("extra")));
    s.status = int32_of(f_.at(slot("status")));
    if (s.status == 0) throw to_tree{};
    row_of(f_.at(slot("primary_record")), s.primary_record);
    rows_of(f_.at(slot("secondary_records")), s.secondary_records);
    rows_of(f_.at(slot("pairs")), s.pairs);
    triples_of(f_.at(slot("triples")), s.triples);
    s.digest.reset();
    if (const dom::element* digest = f_.find(slot("digest"))) {
      s.digest = digest_of_text(text_of(*digest));
      if (!s.digest) throw to_tree{};
    }
    std::int64_t count = int32_of(f_.at(slot("count")));
    const dom::element& bytes = f_.at(slot("bytes"));
    if (count < 0 || bytes.type() != element_type::INT64 ||
        std::int64_t(bytes) != state_message_bytes(count) ||
        std::uint64_t(count) != s.triples.size())
      throw to_tree{};
    ++c_.states_sent_;
    c_.last_whole_ = s.index;
    e_.kind = line_kind::state;
  }

  // The nested values a step's or a decision's line does not read.
  void no_state() const {
    f_.shallow_unread({slot("primary_record"), slot("secondary_records"), slot("pairs"),
                       slot("triples")});
  }

  void step() {
    no_state();
    step_record& s = e_.step;
    s = step_record{};
    s.index = int32_of(f_.at(slot("index")));
    s.ms = time_of(f_.at(slot("ms")));
    row_of(f_.at(slot("step")), s.step);
    if (s.index != c_.last_whole_ || c_.last_whole_ == c_.last_step_) throw to_tree{};
    if (const dom::element* latency = f_.find(slot("latency_ms"))) s.latency_ms = time_of(*latency);
    read_account(f_, s);
    if (!s.decision_ms && (s.late == true || s.sent == "offer")) c_.awaiting_time_.insert(s.index);
    c_.last_step_ = s.index;
    e_.kind = line_kind::step;
  }

  void decision() {
    no_state();
    f_.shallow_unread({slot("step")});
    step_record& s = e_.step;
    s = step_record{};
    s.index = int32_of(f_.at(slot("index")));
    if (c_.awaiting_time_.count(s.index) == 0) throw to_tree{};
    s.ms = time_of(f_.at(slot("ms")));
    f_.at(slot("decision_ms"));
    read_account(f_, s);
    c_.awaiting_time_.erase(s.index);
    e_.kind = line_kind::decision;
  }

  line_checker& c_;
  entry& e_;
  const fields& f_;
};

struct quick_lines::parser {
  dom::parser json;

  // The text as an object, when it is one the quick reader can take: it
  // opens an object and holds no escape or control byte.
  bool object_of(std::string_view text, dom::object& out) {
    if (text.empty() || text[0] != '{' || !plain(text)) return false;
    dom::element parsed;
    return !json.parse(text.data(), text.size(), true).get(parsed) &&
           !parsed.get_object().get(out);
  }
};

quick_lines::quick_lines() : parser_(std::make_unique<parser>()) {}
quick_lines::~quick_lines() = default;
quick_lines::quick_lines(quick_lines&&) noexcept = default;
quick_lines& quick_lines::operator=(quick_lines&&) noexcept = default;

bool quick_lines::built() { return true; }

bool quick_lines::take(std::string_view text, entry& e, line_checker& checker) {
  if (e.number == 1 || text.size() > QUICK_LINE_BYTES) return false;
  if (!parser_) parser_ = std::make_unique<parser>();  // one moved from
  dom::object line;
  if (!parser_->object_of(text, line)) return false;
  try {
    fields f;
    collect(line, f);
    quick_take(checker, e, f).line();
  } catch (const to_tree&) {
    return false;
  }
  e.line = nullptr;
  return true;
}

bool quick_lines::take_step_text(std::string_view text, step_record& s,
                                 std::optional<double>& state_ms) {
  if (!parser_) parser_ = std::make_unique<parser>();  // one moved from
  dom::object line;
  if (!parser_->object_of(text, line)) return false;
  try {
    fields f;
    collect(line, f);
    step_record r{};
    r.index = int32_of(f.at(slot("index")));
    r.ms = number_of(f.at(slot("ms")));
    row_of(f.at(slot("step")), r.step);
    if (const dom::element* v = f.find(slot("latency_ms"))) r.latency_ms = number_of(*v);
    std::optional<double> line_ms;
    if (const dom::element* v = f.find(slot("state_line_ms"))) line_ms = number_of(*v);
    read_account(f, r);
    s = std::move(r);
    state_ms = line_ms;
    return true;
  } catch (const to_tree&) {
    return false;
  }
}

}  // namespace transcript

#else  // without simdjson: every line goes through the tree

namespace transcript {

struct quick_lines::parser {};

quick_lines::quick_lines() = default;
quick_lines::~quick_lines() = default;
quick_lines::quick_lines(quick_lines&&) noexcept = default;
quick_lines& quick_lines::operator=(quick_lines&&) noexcept = default;

bool quick_lines::built() { return false; }

bool quick_lines::take(std::string_view, entry&, line_checker&) { return false; }

bool quick_lines::take_step_text(std::string_view, step_record&, std::optional<double>&) {
  return false;
}

}  // namespace transcript

#endif  // STEP_AGENT_QUICK_READER
