/*
 * Gathers what the report page shows of a match, either line by line from a transcript file or
 * from a match already in memory. Each state becomes a JSON row that is spooled at once, steps go
 * to a spool of their own, and facts such as the header, the grids and the endings stay in memory.
 * Both ways meet in add_state, steps.take and note, so they fill the same fields. When lines are
 * streamed, a step must follow its state directly, because only the last state's time is kept.
 */
#include "lib/match_report/page_digest.h"

#include <algorithm>
#include <map>

#include "lib/transcript/lines.h"

namespace match_report {
namespace {

using nlohmann::json;

// The tests run in order and the first that fits gives the text; an empty result means the line
// ends nothing. A grids line without a status reads as 1 here, so it does not count as an ending.
std::string ending_of(const json& line) {
  std::string type = line.value("type", "");
  bool server = line.value("from", "") == transcript::FROM_SERVER;
  bool agent = line.value("from", "") == transcript::FROM_AGENT;
  if (server && type == "grids" && line.value("status", 1) == 0)
    return "the server sent grids with status 0";
  if (server && type == "end") return "the server ended the exchange";
  if (server && type == "close") {
    std::string how = line.value("how", "");
    return "the server closed the connection" + (how.empty() ? "" : " (" + how + ")");
  }
  if (agent && type == "close") return "the agent closed the connection";
  if (type == "dropped")
    return "the recording fell behind and stopped (" +
           std::to_string(line.value("notes", std::int64_t(0))) + " notes not recorded)";
  return "";
}

// What a state's row is made from: its record and the triples the page
// carries.
struct state_row {
  const transcript::state_record& s;
  const triples_data& sample;
};

// A state's row, column by column, each named in the data ("state_columns")
// for the page's script to find it by.
struct state_column {
  const char* name;
  json (*value)(const state_row&);
};
// Names and values sit in one table so that state_column_names and add_state cannot disagree on
// the order. The lambdas capture nothing, which lets them stand as plain function pointers.
constexpr state_column STATE_COLUMNS[] = {
    {"index", [](const state_row& r) { return json(r.s.index); }},
    {"ms", [](const state_row& r) { return json(r.s.ms); }},
    {"status", [](const state_row& r) { return json(r.s.status); }},
    {"extra", [](const state_row& r) { return json(r.s.extra); }},
    {"primary_record", [](const state_row& r) { return json(r.s.primary_record); }},
    {"secondary_records", [](const state_row& r) { return json(r.s.secondary_records); }},
    {"pairs", [](const state_row& r) { return json(r.s.pairs); }},
    {"triples", [](const state_row& r) { return json(r.sample); }},
    // A state that arrived whole: its bytes are those its count calls for.
    {"bytes", [](const state_row& r) { return json(state_message_bytes(std::int64_t(r.s.triples.size()))); }},
    {"count", [](const state_row& r) { return json(r.s.triples.size()); }},
};

}  // namespace

bool page_digest::take(const transcript::entry& e) {
  switch (e.kind) {
    case transcript::line_kind::header:
      header = e.line;
      source = e.line.value("source", "");
      break;
    case transcript::line_kind::grids:
      grid_a = e.grids.grid_a;
      grid_b = e.grids.grid_b;
      break;
    case transcript::line_kind::state:
      add_state(e.state);
      break;
    case transcript::line_kind::step: {
      std::optional<double> state_ms;
      // The time is passed only when the indexes agree: after state 7, step 7 gets that state's
      // ms, while a step 8 with no state of its own before it gets none.
      if (last_state_ && last_state_->first == e.step.index) state_ms = last_state_->second;
      server_measured = server_measured || e.step.latency_ms.has_value();
      steps.take(e, state_ms);
      break;
    }
    case transcript::line_kind::decision:
      steps.take(e);
      break;
    case transcript::line_kind::other:
      break;
  }
  if (e.line.is_object()) note(e.line);  // a line read into its record alone is none of these
  return error().empty();
}

void page_digest::add_state(const transcript::state_record& s) {
  // A state of 2500 triples keeps its first 1000 here, while its count column still says 2500.
  std::size_t sampled = std::min(s.triples.size(), SAMPLED_TRIPLES);
  triples_data sample(s.triples.begin(), s.triples.begin() + std::ptrdiff_t(sampled));
  const state_row from{s, sample};
  json row = json::array();
  for (const state_column& c : STATE_COLUMNS) row.push_back(c.value(from));
  state_rows_.add(transcript::line_text(row));
  last_state_ = {s.index, s.ms};
  ++states;
}

bool page_digest::each_state_row(const std::function<void(std::string_view)>& row) const {
  state_rows_.rewind();
  for (std::string text; state_rows_.next(text);) row(text);
  return state_rows_.error().empty();
}

std::string page_digest::error() const {
  return !state_rows_.error().empty() ? state_rows_.error() : steps.error();
}

void page_digest::note(const json& line) {
  // A missing status reads as 0, so such a line is not taken as the grids' arrival.
  if (line.value("type", "") == "grids" && line.value("status", 0) != 0) grids_arrived = true;
  if (std::string e = ending_of(line); !e.empty()) endings.push_back(e);
  if (line.value("from", "") == transcript::FROM_AGENT && line.value("type", "") == "bytes")
    agent_bytes.push_back(line.value("why", ""));
}

json state_column_names() {
  json names = json::array();
  for (const state_column& c : STATE_COLUMNS) names.push_back(c.name);
  return names;
}

page_digest digest_of(const transcript::match& m) {
  page_digest d;
  d.header = m.header;
  d.source = m.source;
  d.grid_a = m.grid_a;
  d.grid_b = m.grid_b;
  // All states are added before the first step, so last_state_ would hold only the final one; the
  // map finds each step's time by index, the later state winning when two share one.
  std::map<int, double> state_ms;
  for (const transcript::state_record& s : m.states) {
    d.add_state(s);
    state_ms[s.index] = s.ms;
  }
  // The steps as a stream hands them over, their decisions already in.
  transcript::entry e;
  e.kind = transcript::line_kind::step;
  for (const transcript::step_record& s : m.steps) {
    e.step = s;
    auto found = state_ms.find(s.index);
    d.server_measured = d.server_measured || s.latency_ms.has_value();
    d.steps.take(e, found == state_ms.end() ? std::nullopt : std::optional<double>(found->second));
  }
  for (const json& line : m.lines) d.note(line);
  return d;
}

page_digest digest_file(const std::string& path, std::optional<transcript::read_error>& error,
                        std::optional<transcript::read_error>& cut) {
  page_digest digest;
  transcript::stream in(path);
  in.records_only();  // the digest takes what it shows from the records
  // take runs only once next has filled e, and a false from it ends the loop; that failure stays
  // in the digest's own error(), apart from the two results set below.
  for (transcript::entry e; in.next(e) && digest.take(e);) {
  }
  error = in.error();
  cut = in.cut();
  return digest;
}

}  // namespace match_report
