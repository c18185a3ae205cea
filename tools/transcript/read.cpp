/*
 * Reads a transcript back into a match, or says what is wrong with it and on which line. read_text
 * cuts the text into lines, parses each as a JSON object and feeds it to a reader, which checks it
 * against what the earlier lines established and stores it. The helpers throw invalid at the first
 * fault; read_text catches that and adds the line number, so reading stops there and a partly
 * filled match is never returned.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "tools/transcript/transcript.h"

namespace transcript {
namespace {

using nlohmann::json;

// What is wrong with the line being read; read_text adds the line number.
struct invalid {
  std::string what;
};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// Returns a reference into l, good only as long as l lives.
const json& field(const json& l, const char* name) {
  auto at = l.find(name);
  if (at == l.end()) throw invalid{"no " + quoted(name)};
  return *at;
}

bool is_int32(const json& v) {
  // The parser stores non-negative integers as unsigned. They are compared as unsigned first,
  // since a value above the int64 range would turn negative in the conversion below and could
  // pass. 3000000000 is refused here, and 3.0 fails the next test because it is a float.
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

double number_field(const json& l, const char* name) {
  const json& v = field(l, name);
  if (!v.is_number()) throw invalid{quoted(name) + " is not a number"};
  return v.get<double>();
}

std::string string_field(const json& l, const char* name) {
  const json& v = field(l, name);
  if (!v.is_string()) throw invalid{quoted(name) + " is not a string"};
  return v.get<std::string>();
}

// The size is checked before any element is touched. On failure row may be partly overwritten,
// which is why callers throw instead of using it.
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
  for (std::size_t r = 0; fits && r < ROWS; ++r) fits = read_row(v[r], rows[r]);
  if (!fits)
    throw invalid{quoted(name) + " is not " + std::to_string(ROWS) + " rows of " +
                  std::to_string(COLUMNS) + " integers"};
}

triples_data triples_field(const json& l) {
  const json& v = field(l, "triples");
  if (!v.is_array()) throw invalid{"\"triples\" is not a list"};
  // Sized by the list itself, not by "count"; arrived_whole compares the two later.
  triples_data triples(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!read_row(v[i], triples[i]))
      throw invalid{"triple " + std::to_string(i) + " is not 3 integers"};
  return triples;
}

// Only an absent field gives nullopt. One that is present but null, or not a number, is an error.
std::optional<double> optional_number(const json& l, const char* name) {
  if (!l.contains(name)) return std::nullopt;
  return number_field(l, name);
}

// Reads the lines of one transcript in order, keeping what the tools need.
class reader {
 public:
  void take(json l, int number) {
    if (number == 1) {
      header(l);
    } else {
      message(l);
    }
    // Stored only after the checks pass, and moved last because they read from l. Line n of the
    // text ends up at lines[n - 1].
    out_.lines.push_back(std::move(l));
  }

  void finish() {
    if (out_.lines.empty()) throw invalid{"empty: no match line"};
  }

  match& result() { return out_; }

 private:
  void header(const json& l) {
    // The contains test must come first: operator[] on a const object requires the key to exist.
    if (!l.contains("type") || l["type"] != "match")
      throw invalid{"no match line: line 1 is not of type \"match\""};
    std::int32_t format = int32_field(l, "format");
    if (format != 1)
      throw invalid{"format " + std::to_string(format) + " is not one this reader knows (1)"};
    out_.source = string_field(l, "source");
    out_.header = l;
  }

  void message(const json& l) {
    // Called for its check alone; the value is read again where a record keeps it.
    number_field(l, "ms");
    std::string from = string_field(l, "from"), type = string_field(l, "type");
    // Bytes and close lines can come from either side, so they are taken before the sender is
    // looked at.
    if (type == "bytes") return bytes(l);
    if (type == "close") return close(l);
    if (from == "server") return from_server(l, type);
    if (from == "agent") return from_agent(l, type);
    throw invalid{"\"from\" is \"" + from + "\", neither \"server\" nor \"agent\""};
  }

  void from_server(const json& l, const std::string& type) {
    if (type == "grids") return grids(l);
    if (type == "state") return state(l);
    // The cast discards the checked value, so that the call can stand in a void function's return.
    if (type == "end") return void(int32_field(l, "extra"));
    throw invalid{"unknown type \"" + type + "\" from the server"};
  }

  void from_agent(const json& l, const std::string& type) {
    if (type == "greeting" || type == "acknowledgement") return void(int32_field(l, "value"));
    if (type == "step") return step(l);
    throw invalid{"unknown type \"" + type + "\" from the agent"};
  }

  void bytes(const json& l) {
    string_field(l, "why");
    string_field(l, "hex");
  }

  void close(const json& l) {
    if (l.contains("how")) string_field(l, "how");
  }

  void grids(const json& l) {
    if (grids_seen_) throw invalid{"a second grids line"};
    grids_seen_ = true;
    out_.grids_extra = int32_field(l, "extra");
    // A line with status 0 carries no grids, so they are not demanded.
    if (int32_field(l, "status") == 0) return;
    rows_field(l, "grid_a", out_.grid_a);
    rows_field(l, "grid_b", out_.grid_b);
  }

  void state(const json& l) {
    if (!grids_seen_) throw invalid{"a state before the grids"};
    int index = int32_field(l, "index");
    // Indexes run 0, 1, 2 and so on without gaps or repeats. A state that was cut off counts too:
    // after a cut state 3 the next has to be 4.
    if (index != states_sent_)
      throw invalid{"state " + std::to_string(index) + " where state " +
                    std::to_string(states_sent_) + " was next"};
    ++states_sent_;
    state_record s{index, number_field(l, "ms"), int32_field(l, "extra"), {}, {}, {}, {}};
    if (int32_field(l, "status") == 0) throw invalid{"a state with status 0"};
    row_field(l, "primary_record", s.primary_record);
    rows_field(l, "secondary_records", s.secondary_records);
    rows_field(l, "pairs", s.pairs);
    s.triples = triples_field(l);
    // A state that did not arrive whole is checked but not added to states, and last_whole_ stays
    // put, so no step may answer it. It still remains among the raw lines.
    if (!arrived_whole(l, s.triples.size())) return;
    last_whole_ = index;
    out_.states.push_back(std::move(s));
  }

  // A state is whole when its bytes are those its count calls for; then its
  // triples must be as many as the count says.
  static bool arrived_whole(const json& l, std::size_t triples) {
    // Held in 64 bits so that the size computed below cannot overflow for a count near 2147483647.
    std::int64_t count = int32_field(l, "count");
    const json& bytes = field(l, "bytes");
    if (!bytes.is_number_integer()) throw invalid{"\"bytes\" is not an integer"};
    // A negative count, or a byte total that does not fit it, marks a state sent broken or cut.
    // The triples are not compared then: a count of 2147483647 sent with two entries is a valid
    // record of a fault, not a bad transcript.
    if (count < 0 || bytes.get<std::int64_t>() != STATE_FIXED_BYTES + TRIPLE_BYTES * count)
      return false;
    if (std::uint64_t(count) != triples)
      throw invalid{"count " + std::to_string(count) + " does not match its " +
                    std::to_string(triples) + " triples"};
    return true;
  }

  // Accepts a step only for the newest whole state, and only once. After states 0 and 1 a step for
  // 1 is fine and one for 0 is not; a second step for 1 finds last_step_ equal to last_whole_ and
  // is refused.
  void step(const json& l) {
    // The values go in by position, so their order has to follow the members of step_record.
    step_record s{int32_field(l, "index"), number_field(l, "ms"), {}, {}, {}, {}, {}, {}, {},
                  0, {}};
    if (!read_row(field(l, "step"), s.step)) throw invalid{"\"step\" is not 2 integers"};
    std::string awaiting = last_whole_ == last_step_ ? "no state awaits one"
                                                     : "state " + std::to_string(last_whole_) +
                                                           " awaits it";
    // The second test matters before any state: both indexes are then -1, and a step with index -1
    // would pass the first.
    if (s.index != last_whole_ || last_whole_ == last_step_)
      throw invalid{"a step for state " + std::to_string(s.index) + ", but " + awaiting};
    last_step_ = s.index;
    s.latency_ms = optional_number(l, "latency_ms");
    s.decision_ms = optional_number(l, "decision_ms");
    if (l.contains("late")) {
      if (!l["late"].is_boolean()) throw invalid{"\"late\" is not true or false"};
      s.late = l["late"].get<bool>();
    }
    player_fields(l, s);
    out_.steps.push_back(s);
  }

  // What a recording tells of the player's way to its step.
  static void player_fields(const json& l, step_record& s) {
    if (l.contains("sent")) {
      const json& sent = l["sent"];
      if (!sent.is_string() || (sent != "return" && sent != "offer" && sent != "default"))
        throw invalid{"\"sent\" is not \"return\", \"offer\" or \"default\""};
      s.sent = sent.get<std::string>();
    }
    if (l.contains("offers")) s.offers = count_field(l, "offers");
    if (l.contains("notes")) {
      const json& notes = l["notes"];
      // Null is allowed beside numbers because the writer puts it for a value that is not finite.
      // The object test comes first, so a list of numbers fails.
      bool numbers = notes.is_object() && std::all_of(notes.begin(), notes.end(), [](const json& v) {
        return v.is_number() || v.is_null();
      });
      if (!numbers) throw invalid{"\"notes\" is not an object of numbers"};
      s.notes = notes;
    }
    if (l.contains("notes_dropped")) s.notes_dropped = count_field(l, "notes_dropped");
    if (l.contains("cause")) {
      if (l["cause"] != "threw") throw invalid{"\"cause\" is not \"threw\""};
      // A cause makes the message mandatory. A message without a cause is ignored.
      const json& message = field(l, "message");
      if (!message.is_string()) throw invalid{"\"message\" is not a string"};
      s.threw = message.get<std::string>();
    }
  }

  // Limits counts to 0..2147483647, so the conversion to int loses nothing.
  static int count_field(const json& l, const char* name) {
    std::int64_t n = int32_field(l, name);
    if (n < 0) throw invalid{"\"" + std::string(name) + "\" is negative"};
    return int(n);
  }

  match out_;
  bool grids_seen_ = false;
  // Also the index the next state must have.
  int states_sent_ = 0;
  // Index of the newest state that arrived whole, -1 before the first. It equals last_step_
  // exactly when no state awaits a step.
  int last_whole_ = -1;
  int last_step_ = -1;
};

}  // namespace

// A line of 0 means the fault concerns the file as a whole, so the number is left out: "a.jsonl:
// cannot read: ..." against "a.jsonl:3: not JSON".
std::string describe(const read_error& e) {
  if (e.line <= 0) return e.file + ": " + e.what;
  return e.file + ":" + std::to_string(e.line) + ": " + e.what;
}

std::variant<match, read_error> read_text(std::string_view text, const std::string& name) {
  reader r;
  int number = 0;
  try {
    // A final newline starts no further line, since at then equals the size and the loop ends. An
    // empty line anywhere before that is an error.
    for (std::size_t at = 0; at < text.size();) {
      ++number;
      std::size_t end = text.find('\n', at);
      // No newline follows, so this is the last line. It is accepted if it parses; only a failure
      // is reported as cut short.
      bool cut = end == std::string_view::npos;
      std::string_view piece = text.substr(at, cut ? std::string_view::npos : end - at);
      at = cut ? text.size() : end + 1;
      // The false makes a syntax error come back as a discarded value instead of an exception, so
      // that the three cases below can be told apart.
      json l = json::parse(piece.begin(), piece.end(), nullptr, false);
      if (l.is_discarded()) throw invalid{cut ? "cut short: the last line ends inside its JSON"
                                  : piece.empty() ? "an empty line"
                                                  : "not JSON"};
      if (!l.is_object()) throw invalid{"not a JSON object"};
      r.take(std::move(l), number);
    }
    r.finish();
  } catch (const invalid& e) {
    return read_error{name, number == 0 ? 1 : number, e.what};
  } catch (const json::exception& e) {
    return read_error{name, number, std::string("unreadable: ") + e.what()};
  }
  // result returns a reference, so without the move the whole match would be copied into the
  // variant.
  return std::move(r.result());
}

std::variant<match, read_error> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return read_error{path, 0, std::string("cannot read: ") + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string lives until read_text returns, which covers the view made from it. An
  // empty file gives an empty string and so the error for a missing match line.
  return read_text(text.str(), path);
}

}  // namespace transcript
