// A minimal reader of transcripts: the lines the report draws from, checked
// only as far as the report needs.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/transcript/transcript.h"

namespace transcript {
namespace {

using nlohmann::json;

// Marks a line that is valid JSON but lacks what the report needs; read_text catches it and adds
// the file name and line number.
struct bad_line : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& field(const json& line, const char* name) {
  if (!line.is_object() || !line.contains(name))
    throw bad_line(std::string("no \"") + name + "\" field");
  return line.at(name);
}

template <typename T>
void take(const json& value, const char* name, T& out) {
  // Conversion failures become bad_line, the one type read_text catches, so a string where a
  // number belongs ends as a read_error instead of an exception thrown at the caller.
  try {
    out = value.get<T>();
  } catch (const json::exception&) {
    throw bad_line(std::string("\"") + name + "\" has the wrong shape");
  }
}

template <typename T>
T get(const json& line, const char* name) {
  T out{};
  take(field(line, name), name, out);
  return out;
}

// Only an absent field gives nullopt: one that is present must convert, so "latency_ms": null is
// refused as the wrong shape.
template <typename T>
std::optional<T> maybe(const json& line, const char* name) {
  if (!line.contains(name)) return std::nullopt;
  return get<T>(line, name);
}

// Lines that match no branch, such as grids with status 0, set nothing here, though read_text
// still keeps them in lines. The status is read only after from and type have matched, so other
// lines need not have one.
void read_line(match& m, const json& line) {
  std::string from = get<std::string>(line, "from"), type = get<std::string>(line, "type");
  if (from == "server" && type == "grids" && get<int>(line, "status") != 0) {
    take(field(line, "grid_a"), "grid_a", m.grid_a);
    take(field(line, "grid_b"), "grid_b", m.grid_b);
    m.grids_extra = get<std::int32_t>(line, "extra");
  } else if (from == "server" && type == "state") {
    // Braces evaluate left to right, so when several fields are missing the error names the first
    // in this order.
    state_record s{get<int>(line, "index"), get<double>(line, "ms"),
                   get<std::int32_t>(line, "extra"), get<record_data>(line, "primary_record"),
                   get<secondary_data>(line, "secondary_records"),
                   get<pairs_data>(line, "pairs"), get<triples_data>(line, "triples")};
    // A count of 3 beside two triples refuses the whole line.
    if (get<std::int64_t>(line, "count") != std::int64_t(s.triples.size()))
      throw bad_line("the count does not match its triples");
    m.states.push_back(std::move(s));
  } else if (from == "agent" && type == "step") {
    m.steps.push_back({get<int>(line, "index"), get<double>(line, "ms"),
                       get<step_pair>(line, "step"), maybe<double>(line, "latency_ms"),
                       maybe<double>(line, "decision_ms"), maybe<bool>(line, "late")});
  }
}

}  // namespace

std::string describe(const read_error& e) {
  return e.file + ":" + std::to_string(e.line) + ": " + e.what;
}

std::variant<match, read_error> read_text(std::string_view text, const std::string& name) {
  match m;
  std::istringstream in{std::string(text)};
  std::string text_line;
  int number = 0;
  while (std::getline(in, text_line)) {
    ++number;
    json line = json::parse(text_line, nullptr, false);
    // A blank line ends up here too, but a newline at the very end of the text adds no line.
    if (line.is_discarded()) return read_error{name, number, "not JSON"};
    try {
      if (number == 1) {
        if (get<std::string>(line, "type") != "match") throw bad_line("no match line");
        m.header = line;
        m.source = get<std::string>(line, "source");
      } else {
        read_line(m, line);
      }
    } catch (const bad_line& e) {
      return read_error{name, number, e.what()};
    }
    // Moved only now, since the header and the records copy from it above. The match line is kept
    // as well, as the first of lines.
    m.lines.push_back(std::move(line));
  }
  // Only an empty text gets here with 0, the loop never having run to ask for the match line.
  if (number == 0) return read_error{name, 1, "no match line"};
  return m;
}

std::variant<match, read_error> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return read_error{path, 0, "cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  return read_text(text.str(), path);
}

}  // namespace transcript
