// The checks each line of a transcript goes through once it is JSON, in the
// order the lines come (the stream feeds them): what the line must hold for
// its kind, and how it follows the lines before it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "lib/transcript/stream.h"

namespace transcript {

class quick_take;

// What is wrong with the line being read; the stream adds its number.
struct invalid {
  std::string what;
};

// A line's "triples", taken out of it while it is parsed, so that a state's
// triples are held once, at 12 bytes each, and never as JSON values, at
// over a hundred: what the stream does when triples_in_records_only().
struct taken_triples {
  triples_data triples;
  std::size_t seen = 0;                // elements of the list so far
  std::optional<std::size_t> bad_at;   // the first that is no triple
  bool named = false;                  // the value being parsed is "triples"
  bool inside = false;                 // and the parser is in its list

  // The parser's callback for a line's events; false drops from the line
  // what has been taken.
  bool take(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed);
};

// The keys the tools look up in any line, whatever its type, each with the
// one type it may have: a line that holds one with another is refused, so
// that no reader further on meets a surprise. ("seed" is shown as it is
// written, whatever it holds.) Both ways of reading a line check by it.
enum class kind_of_value { text, int32, integer, time, time_or_null, flag, object };

struct known_key {
  const char* name;
  kind_of_value kind;
};

inline constexpr known_key KNOWN_KEYS[] = {
    {"type", kind_of_value::text},         {"from", kind_of_value::text},
    {"source", kind_of_value::text},       {"player", kind_of_value::text},
    {"started", kind_of_value::text},      {"why", kind_of_value::text},
    {"hex", kind_of_value::text},          {"how", kind_of_value::text},
    {"sent", kind_of_value::text},         {"message", kind_of_value::text},
    {"cause", kind_of_value::text},        {"threw", kind_of_value::text},
    {"format", kind_of_value::int32},      {"status", kind_of_value::int32},
    {"extra", kind_of_value::int32},       {"index", kind_of_value::int32},
    {"count", kind_of_value::int32},       {"value", kind_of_value::int32},
    {"bytes", kind_of_value::integer},
    {"ms", kind_of_value::time},           {"latency_ms", kind_of_value::time},
    {"decision_ms", kind_of_value::time_or_null},
    {"late", kind_of_value::flag},         {"unfinished", kind_of_value::flag},
    {"options", kind_of_value::object},
};

// Every time a transcript holds is milliseconds since the connection, or
// the length of a step or a decision: never negative, and no match lasts
// eleven days. Beyond that a value is a damaged file, and a page that drew
// it would lose every other step in its scale.
inline constexpr double MAX_MS = 1e9;

// What a step's or a decision's line tells of the player's way to its step,
// into `a`; throws invalid.
void read_account(const nlohmann::json& l, step_account& a);

class line_checker {
 public:
  // The quick reader (quick_lines.h) takes the lines it can as this class
  // would, and moves the same marks.
  friend class quick_take;

  // Checks e.line, line e.number, and fills in e.kind and what it holds;
  // throws invalid. `taken`, when given, holds the line's triples, taken
  // out of it as it was parsed.
  void take(entry& e, taken_triples* taken = nullptr);
  // After the last line; throws invalid when the lines were not enough.
  void finish(int lines_read) const;

 private:
  void header(const nlohmann::json& l);
  void message(entry& e);
  void from_server(entry& e, const std::string& type);
  void from_agent(entry& e, const std::string& type);
  void grids(entry& e);
  void state(entry& e);
  void step(entry& e);
  void decision(entry& e);
  static void dropped(const nlohmann::json& l);

  bool grids_seen_ = false;
  int states_sent_ = 0;
  int last_whole_ = -1;
  int last_step_ = -1;
  std::set<int> awaiting_time_;  // late steps whose decision time is yet to come
  taken_triples* taken_ = nullptr;  // the line's own, while it is checked
};

}  // namespace transcript
