// Transcripts for tests of the tools that read them: a small good one, made
// with the writer's own helpers, and a table of ways to break it, each with
// the line and the reason a reader must name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/transcript/lines.h"

namespace test_transcripts {

// Takes the count and the byte length from the triples themselves, so the two agree by
// construction: two triples give a count of 2 and 124 + 12 * 2 = 148 bytes, none gives 0 and 124.
// An entry that wants them to disagree must change the finished line.
inline transcript::line state_line(double ms, int index, const state_message& s) {
  return transcript::state_line(ms, index, s, std::int32_t(s.triples.size()),
                                124 + 12 * s.triples.size());
}

// A match of two states: the first with two triples, the second with none.
inline std::vector<transcript::line> good_lines() {
  grids_message grids;
  grids.extra = 9;
  grid_a_data& grid_a = grids.grid_a;
  grid_b_data& grid_b = grids.grid_b;
  // A cell holds its row times 100 plus its column, so row 2, column 3 is 203. With fewer than 100
  // columns no two cells of a grid share a value, and a swapped row or column shows. grid_b below
  // takes the same numbers negated, which tells the grids apart everywhere but at their first
  // cell, 0 in both.
  for (std::size_t r = 0; r < grid_a.size(); ++r)
    for (std::size_t c = 0; c < grid_a[r].size(); ++c) grid_a[r][c] = std::int32_t(r * 100 + c);
  for (std::size_t r = 0; r < grid_b.size(); ++r)
    for (std::size_t c = 0; c < grid_b[r].size(); ++c) grid_b[r][c] = -std::int32_t(r * 100 + c);
  // The first state fills every part, with negative values among them; the second sets no triples,
  // so that an empty list is covered too.
  state_message first, second;
  first.extra = 245;
  first.primary_record = {3, 12, 7, 3, 11};
  first.secondary_records = {{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}};
  first.pairs = {{{6, 0}, {14, 19}, {15, 7}, {14, 15}}};
  first.triples = {{47, 764, -815}, {1, 2, 3}};
  second.extra = 67;
  second.primary_record = {-2, 7, 0, 12, -2};
  // Kept in a variable because latency_ms is added by hand. It is the time from state 0 to this
  // step, 61.277 - 20.864 = 40.413, so a change to either time must change it as well. Step 1 is
  // not given one here.
  transcript::line step_0 = transcript::step_line(61.277, 0, {2, 1});
  step_0["latency_ms"] = 40.413;
  // The order is relied on by broken_transcripts, which names lines by number: match 1, greeting
  // 2, grids 3, acknowledgement 4, state 0 and its step 5 and 6, state 1 and its step 7 and 8, end
  // 9, close 10. A line put in or taken out here shifts those numbers. The times rise from line to
  // line.
  return {
      transcript::match_line("sparring-server", {{"seed", 7}, {"options", {{"steps", 2}}}}),
      transcript::value_line(0.019, "greeting", 2),
      transcript::grids_line(0.124, grids, 2184),
      transcript::value_line(0.656, "acknowledgement", 1),
      state_line(20.864, 0, first),
      step_0,
      state_line(61.364, 1, second),
      transcript::step_line(101.698, 1, {4, 0}),
      transcript::end_line(101.94, 0),
      transcript::close_line(102.5, transcript::FROM_AGENT),
  };
}

// Ends every line with a line end, the last one too, and gives an empty string for no lines. The
// entries that cut the text short count on that final line end.
inline std::string text_of(const std::vector<transcript::line>& lines) {
  std::string text;
  for (const transcript::line& l : lines) text += transcript::line_text(l) + "\n";
  return text;
}

// One way to break a transcript. The text is a function, so the broken transcript is put together
// only when a test calls it, and afresh on each call.
struct broken_transcript {
  const char* name;
  std::function<std::string()> text;
  int line;          // the line a reader must name
  std::string what;  // and what it must say is wrong there
};

// The good transcript with line n (from 1) changed by `edit`.
inline std::function<std::string()> edited(int n,
                                           std::function<void(transcript::line&)> edit) {
  // Captures copies, since the function returned outlives the parameters. Each call edits a new
  // set of good lines, so no change carries over to another entry or a second call. n must be from
  // 1 to 10: the index is not checked.
  return [n, edit] {
    std::vector<transcript::line> lines = good_lines();
    edit(lines[std::size_t(n - 1)]);
    return text_of(lines);
  };
}

// The good transcript with line n (from 1) replaced by `raw`.
inline std::function<std::string()> replaced(int n, std::string raw) {
  // Puts raw in as plain characters without parsing it, so it can be text that no JSON value would
  // write out: half a line, a NUL byte, a key given twice. An empty raw leaves an empty line. An n
  // outside 1 to 10 replaces nothing and gives the good transcript.
  return [n, raw] {
    std::vector<transcript::line> lines = good_lines();
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
      text += (int(i) + 1 == n ? raw : lines[i].dump()) + "\n";
    return text;
  };
}

// The match line with a list `depth` deep in it, written out by hand: the
// JSON library's own writer would recurse that deep.
inline std::string nested_header(int depth) {
  // Takes off the closing brace of the match line, appends one more key and closes the object
  // again. A depth of 2 adds ,"z":[[]]} and so makes three levels, counting the object itself.
  std::string text = good_lines().front().dump();
  text.pop_back();
  return text + ",\"z\":" + std::string(std::size_t(depth), '[') +
         std::string(std::size_t(depth), ']') + "}";
}

// Each entry starts from the good transcript, and its line number is the place in the broken text,
// counted from 1. Assigning through l["..."] replaces a key or adds it where the line has none.
// The strings handed to replaced, the 70 000 deep one among them, are built along with the table;
// the rest waits until text is called.
inline std::vector<broken_transcript> broken_transcripts() {
  using transcript::line;
  return {
      {"empty", [] { return std::string(); }, 1, "empty: no match line"},
      {"the first line cut short", [] { return text_of(good_lines()).substr(0, 40); }, 1,
       "cut short: the last line ends inside its JSON"},
      {"a line cut short, with lines after it", [] {
         std::string text = text_of(good_lines());
         return text.substr(0, text.size() - 12) + "\n" + good_lines().back().dump() + "\n";
       }, 10, "not JSON"},
      {"not JSON", replaced(6, "{\"ms\":61.2,"), 6, "not JSON"},
      {"an empty line", replaced(4, ""), 4, "an empty line"},
      {"not an object", replaced(4, "[1,2]"), 4, "not a JSON object"},
      {"no match line", [] {
         std::vector<line> lines = good_lines();
         lines.erase(lines.begin());
         return text_of(lines);
       }, 1, "no match line: line 1 is not of type \"match\""},
      {"an unknown format", edited(1, [](line& l) { l["format"] = 2; }), 1,
       "format 2 is not one this reader knows (1)"},
      {"a field missing", edited(5, [](line& l) { l.erase("pairs"); }), 5, "no \"pairs\""},
      {"a record too short", edited(5, [](line& l) { l["primary_record"].erase(4); }), 5,
       "\"primary_record\" is not 5 integers"},
      {"a grid a row short", edited(3, [](line& l) { l["grid_a"].erase(15); }), 3,
       "\"grid_a\" is not 16 rows of 17 integers"},
      {"a count that does not match its triples", edited(5, [](line& l) {
         // The byte length is raised to 160 to fit a count of 3, so that the two triples are the
         // only thing the count disagrees with.
         l["count"] = 3;
         l["bytes"] = 124 + 3 * 12;
       }), 5, "count 3 does not match its 2 triples"},
      {"a triple of two", edited(5, [](line& l) { l["triples"][1].erase(2); }), 5,
       "triple 1 is not 3 integers"},
      {"a value beyond 32 bits", edited(7, [](line& l) { l["extra"] = 2147483648LL; }), 7,
       "\"extra\" is not a 32-bit integer"},
      {"a time that is no number", edited(8, [](line& l) { l["ms"] = "soon"; }), 8,
       "\"ms\" is not a number"},
      {"a step for a state not yet sent", edited(6, [](line& l) { l["index"] = 1; }), 6,
       "a step for state 1, but state 0 awaits it"},
      {"a second step for a state", edited(8, [](line& l) { l["index"] = 0; }), 8,
       "a step for state 0, but state 1 awaits it"},
      {"states out of order", edited(7, [](line& l) { l["index"] = 2; }), 7,
       "state 2 where state 1 was next"},
      {"an unknown message", edited(4, [](line& l) { l["type"] = "hello"; }), 4,
       "unknown type \"hello\" from the agent"},
      {"a late flag that is no flag", edited(8, [](line& l) { l["late"] = 1; }), 8,
       "\"late\" is not true or false"},
      {"nesting 70 000 deep in the first line", replaced(1, nested_header(70000)), 1,
       "nested deeper than 8 levels"},
      {"a triple nested one level too deep", edited(5, [](line& l) {
         // Seven lists, one inside the other, take the place of triple 0. With the line's object
         // and its "triples" list around them that makes nine levels, one more than the eight
         // allowed.
         l["triples"][0] = line::array({line::array({line::array({line::array({line::array(
             {line::array({line::array({1})})})})})})});
       }), 5, "nested deeper than 8 levels"},
      {"a known key of the wrong type in the first line", edited(1, [](line& l) {
         l["from"] = 5;
       }), 1, "\"from\" is not a string"},
      {"a known key of the wrong type where no check needs it", edited(2, [](line& l) {
         l["status"] = "on";
       }), 2, "\"status\" is not a 32-bit integer"},
      {"options that are no object", edited(1, [](line& l) { l["options"] = 3; }), 1,
       "\"options\" is not an object"},
      {"an absurd decision time", edited(6, [](line& l) { l["decision_ms"] = 1e16; }), 6,
       "\"decision_ms\" is out of range (0 to 1e9 ms)"},
      {"a negative latency", edited(6, [](line& l) { l["latency_ms"] = -1e17; }), 6,
       "\"latency_ms\" is out of range (0 to 1e9 ms)"},
      {"a time of a step's road that is no number", edited(6, [](line& l) {
         l["cpu_ms"] = "most";
       }), 6, "\"cpu_ms\" is not a number"},
      {"a cause that is none of the causes", edited(6, [](line& l) { l["cause"] = "slow"; }), 6,
       "\"cause\" is not one of \"overran\", \"off_cpu\", \"began_late\", \"unfinished\", "
       "\"undecided\" or \"threw\""},
      {"a time before the connection", edited(4, [](line& l) { l["ms"] = -0.5; }), 4,
       "\"ms\" is out of range (0 to 1e9 ms)"},
      // What the reader refused before these were named; kept so that it still does.
      {"a number beyond any double", replaced(8, R"({"ms":1e400,"from":"agent","type":"close"})"),
       8, "not JSON"},
      {"an index beyond 32 bits", edited(7, [](line& l) { l["index"] = 1e300; }), 7,
       "\"index\" is not a 32-bit integer"},
      {"a NUL byte", replaced(4, std::string(R"({"ms":1,"from":"agent",)") + '\0' +
                                     R"("type":"close"})"), 4, "not JSON"},
      {"a string cut inside a UTF-8 character",
       replaced(10, "{\"ms\":102.5,\"from\":\"agent\",\"type\":\"close\",\"how\":\"\xc3\"}"), 10,
       "not JSON"},
      {"a lone surrogate", replaced(10, R"({"ms":102.5,"from":"agent","type":"close","how":"\ud800"})"),
       10, "not JSON"},
      {"a second match line", [] {
         std::vector<line> lines = good_lines();
         lines.insert(lines.begin() + 1, lines.front());
         return text_of(lines);
       }, 2, "no \"ms\""},
      {"a key given twice, the second of the wrong type",
       replaced(10, R"({"ms":102.5,"from":"agent","type":"close","ms":"late"})"), 10,
       "\"ms\" is not a number"},
  };
}

}  // namespace test_transcripts
