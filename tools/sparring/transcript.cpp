/*
 * Writes a match as JSON lines by joining strings. Each event method builds its fields with field,
 * which puts a comma before each one, and passes them to line, which adds the time, sender and
 * type in front. Without an open file line returns early, so callers may log without asking
 * whether a transcript is wanted.
 */
#include "tools/sparring/transcript.h"

namespace sparring {
namespace {

std::string json(std::int32_t v) { return std::to_string(v); }

// Both json overloads must stand above json_rows: its call finds them by ordinary lookup, as
// argument-dependent lookup on a std::array searches only std. The row {2, 1} becomes "[2,1]".
template <std::size_t N>
std::string json(const std::array<std::int32_t, N>& row) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) out += (i ? "," : "") + json(row[i]);
  return out + "]";
}

template <typename Rows>
std::string json_rows(const Rows& rows) {
  std::string out = "[";
  bool first = true;
  for (const auto& row : rows) {
    out += (first ? "" : ",") + json(row);
    first = false;
  }
  return out + "]";
}

// The value must already be JSON. Callers add the quotes around strings and nothing is escaped, so
// names and reasons must hold no quotes, backslashes or control characters.
std::string field(const char* name, const std::string& value) {
  return std::string(",\"") + name + "\":" + value;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  // The bytes are taken as unsigned: a negative char would shift to a negative index into digits.
  // 0x0a gives "0a".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + "\"";
}

}  // namespace

transcript::~transcript() {
  if (file_) std::fclose(file_);
}

bool transcript::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

// Until this is called, times count from the object's construction.
void transcript::start_clock() { zero_ = std::chrono::steady_clock::now(); }

void transcript::line(const char* from, const char* type, const std::string& fields) {
  if (!file_) return;
  std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - zero_;
  std::fprintf(file_, "{\"ms\":%.3f,\"from\":\"%s\",\"type\":\"%s\"%s}\n", ms.count(), from,
               type, fields.c_str());
  // Flushed line by line, so a match that is cut off leaves its earlier lines in the file.
  std::fflush(file_);
}

void transcript::grids(const grids_message& g, std::size_t bytes_sent) {
  std::string f = field("status", json(g.status)) + field("extra", json(g.extra));
  // With status 0 the line leaves the two grids out, and the reader does not ask for them then.
  if (g.status != 0)
    f += field("grid_a", json_rows(g.grid_a)) + field("grid_b", json_rows(g.grid_b));
  line("server", "grids", f + field("bytes", std::to_string(bytes_sent)));
}

// count is passed apart from s because a fault mode may send one that differs from the number of
// triples; the line then shows both.
void transcript::state(int index, const state_message& s, std::int32_t count,
                       std::size_t bytes_sent) {
  line("server", "state",
       field("index", std::to_string(index)) + field("status", json(s.status)) +
           field("extra", json(s.extra)) + field("primary_record", json(s.primary_record)) +
           field("secondary_records", json_rows(s.secondary_records)) +
           field("pairs", json_rows(s.pairs)) + field("count", json(count)) +
           field("triples", json_rows(s.triples)) +
           field("bytes", std::to_string(bytes_sent)));
}

void transcript::end(std::int32_t extra) {
  line("server", "end", field("status", "0") + field("extra", json(extra)));
}

void transcript::server_closed(const char* how) {
  line("server", "close", field("how", std::string("\"") + how + "\""));
}

void transcript::agent_value(const char* type, std::int32_t value) {
  line("agent", type, field("value", json(value)));
}

void transcript::agent_step(int index, step_pair step) {
  line("agent", "step", field("index", std::to_string(index)) + field("step", json(step)));
}

void transcript::agent_bytes(const char* why, const std::string& bytes) {
  line("agent", "bytes",
       field("why", std::string("\"") + why + "\"") + field("hex", hex(bytes)));
}

void transcript::agent_closed() { line("agent", "close", ""); }

}  // namespace sparring
