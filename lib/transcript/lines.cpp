/*
 * Builds the lines of a transcript and writes them out as text. message_line sets the leading keys
 * and the builders of messages append theirs, in the order they will be read, since the ordered
 * JSON keeps the order of insertion. line_text turns a finished line into text, packed rows
 * included, and line_writer adds the line end and puts it in the file. A writer is opened, written
 * to and closed; a failed write closes the file itself, and later writes return false.
 */
#include "lib/transcript/lines.h"
#include "lib/transcript/state_digest.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

namespace transcript {

std::string utc_now() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // Room for the 20 characters and the null that ends them; strftime leaves no usable text when
  // the null does not fit.
  char text[sizeof "2026-12-18T17:01:02Z"];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string hex(std::string_view bytes, std::string_view separator) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // A char may be signed; as an unsigned byte 0xa7 gives the digits 10 and 7, "a7", and never a
    // negative index.
    auto byte = static_cast<unsigned char>(c);
    if (!out.empty()) out += separator;
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

line machine_load() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(in >> one >> five >> fifteen)) return nullptr;
  return {{"load", {one, five, fifteen}}, {"cores", std::thread::hardware_concurrency()}};
}

line match_line(const std::string& source, const line& about) {
  line l = {{"type", "match"}, {"format", FORMAT}, {"source", source}};
  // `about` must be an object, or update throws. Its fields replace those of the same name above,
  // but not "started", which is set after it.
  l.update(about);
  l["started"] = utc_now();
  return l;
}

// 12.3456 becomes 12345.6, rounds to 12346 and gives 12.346.
double three_decimals(double ms) { return std::round(ms * 1000) / 1000; }

line figures_json(const figures& f) {
  return {{"min", three_decimals(f.min)},
          {"median", three_decimals(f.median)},
          {"p99", three_decimals(f.p99)},
          {"max", three_decimals(f.max)}};
}

line message_line(double ms, const char* from, const char* type) {
  return {{"ms", three_decimals(ms)}, {"from", from}, {"type", type}};
}

line grids_line(double ms, const grids_message& g, std::size_t bytes) {
  line l = message_line(ms, FROM_SERVER, "grids");
  l["status"] = g.status;
  l["extra"] = g.extra;
  if (g.status != 0) {
    l["grid_a"] = g.grid_a;
    l["grid_b"] = g.grid_b;
  }
  l["bytes"] = bytes;
  return l;
}

namespace {

// `triples` is a tree of rows or an integer_rows block; the rest is built here once, so that both
// kinds of state line have the same keys in the same order.
line state_fields(double ms, int index, const state_message& s, std::int32_t count,
                  std::size_t bytes, line triples) {
  line l = message_line(ms, FROM_SERVER, "state");
  l["index"] = index;
  l["status"] = s.status;
  l["extra"] = s.extra;
  l["primary_record"] = s.primary_record;
  l["secondary_records"] = s.secondary_records;
  l["pairs"] = s.pairs;
  l["count"] = count;
  l["triples"] = std::move(triples);
  l["bytes"] = bytes;
  l["digest"] = digest_text(state_digest(s));
  return l;
}

}  // namespace

line state_line(double ms, int index, const state_message& s, std::int32_t count,
                std::size_t bytes) {
  return state_fields(ms, index, s, count, bytes, s.triples);
}

line state_line_to_write(double ms, int index, const state_message& s, std::int32_t count,
                         std::size_t bytes) {
  return state_fields(ms, index, s, count, bytes, integer_rows(s.triples));
}

line integer_rows(const triples_data& rows) {
  std::vector<std::uint8_t> block(rows.size() * sizeof(triple_entry));
  // memcpy must not be given a null pointer, which an empty vector may hold. The values keep the
  // machine's own byte order, and put_rows copies them back the same way.
  if (!rows.empty()) std::memcpy(block.data(), rows.data(), block.size());
  return line::binary(std::move(block), TRIPLE_VALUES);
}

line end_line(double ms, std::int32_t extra) {
  line l = message_line(ms, FROM_SERVER, "end");
  l["status"] = 0;
  l["extra"] = extra;
  return l;
}

line value_line(double ms, const char* type, std::int32_t value) {
  line l = message_line(ms, FROM_AGENT, type);
  l["value"] = value;
  return l;
}

line step_line(double ms, int index, step_pair step) {
  line l = message_line(ms, FROM_AGENT, "step");
  l["index"] = index;
  l["step"] = step;
  return l;
}

line bytes_line(double ms, const char* from, const char* why, std::string_view bytes) {
  line l = message_line(ms, from, "bytes");
  l["why"] = why;
  l["hex"] = hex(bytes);
  l["bytes"] = bytes.size();
  return l;
}

line close_line(double ms, const char* from) { return message_line(ms, from, "close"); }

line decision_line(double ms, std::int64_t index, std::optional<double> decision_ms) {
  line l = message_line(ms, FROM_AGENT, "decision");
  l["index"] = index;
  if (decision_ms) {
    l["decision_ms"] = three_decimals(*decision_ms);
  } else {
    l["decision_ms"] = nullptr;
    l["unfinished"] = true;
  }
  return l;
}

line dropped_line(double ms, std::int64_t notes, std::int64_t bytes) {
  line l = message_line(ms, FROM_RECORDER, "dropped");
  l["notes"] = notes;
  l["bytes"] = bytes;
  return l;
}

namespace {

std::string dumped(const line& l) { return l.dump(-1, ' ', false, line::error_handler_t::replace); }

// The rows of an integer_rows value, as the tree of them is dumped:
// "[[1,-2,3],[4,5,6]]", "[]" when there are none. Written into room made
// for the widest values, then cut to what was written.
void put_rows(std::string& out, const line::binary_t& block) {
  // Without a subtype, or with 0, each value is a row of its own; a width of 0 would divide by
  // zero below.
  std::size_t width = block.has_subtype() && block.subtype() > 0 ? block.subtype() : 1;
  std::size_t values = block.size() / sizeof(std::int32_t);
  std::size_t at = out.size();
  // Each value at most "-2147483648" and a comma or "],["; the outer "[]".
  out.resize(at + values * 14 + 2);
  char* to = out.data() + at;
  char* const end = out.data() + out.size();
  *to++ = '[';
  for (std::size_t v = 0; v < values; ++v) {
    std::int32_t value;
    // Copied out because a block of bytes need not be aligned for a 32-bit integer.
    std::memcpy(&value, block.data() + v * sizeof value, sizeof value);
    // With width 3, value 0 opens the first row, 1 and 2 follow a comma, 2 closes the row and 3
    // writes ",[" to open the next.
    if (v % width == 0) {
      if (v > 0) *to++ = ',';
      *to++ = '[';
    } else {
      *to++ = ',';
    }
    to = std::to_chars(to, end, value).ptr;
    if (v % width == width - 1) *to++ = ']';
  }
  *to++ = ']';
  out.resize(std::size_t(to - out.data()));
}

}  // namespace

std::string line_text(const line& l) {
  // Only the line's own fields are looked at, and a line without a block takes the plain dump.
  // With one, the object is put together by hand, since dump would write the block as its bytes
  // and not as rows.
  bool rows = l.is_object() &&
              std::any_of(l.begin(), l.end(), [](const line& v) { return v.is_binary(); });
  if (!rows) return dumped(l);
  std::string out = "{";
  for (auto field = l.begin(); field != l.end(); ++field) {
    if (out.size() > 1) out += ',';
    out += dumped(field.key());
    out += ':';
    if (field->is_binary()) put_rows(out, field->get_binary());
    else out += dumped(*field);
  }
  out += '}';
  return out;
}

std::string line_text(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

line_writer::~line_writer() {
  if (file_) std::fclose(file_);
}

bool line_writer::open(const std::string& path, kept how) {
  if (how == kept::whole && !place_.open(path)) {
    error_ = place_.error();
    return false;
  }
  file_ = std::fopen(how == kept::whole ? place_.writing().c_str() : path.c_str(), "w");
  if (!file_) error_ = std::strerror(errno);
  return file_ != nullptr;
}

bool line_writer::write(const line& l) {
  if (!file_) return false;
  std::string text = line_text(l) + "\n";
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
      std::fflush(file_) != 0) {
    fail();
    return false;
  }
  return true;
}

bool line_writer::write_text(std::string_view text) {
  if (!file_) return false;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    fail();
    return false;
  }
  return true;
}

bool line_writer::close() {
  if (!file_) return true;
  // The last buffered text is written here, so a full disk may show only now.
  bool closed = std::fclose(file_) == 0;
  if (!closed) error_ = std::strerror(errno);
  // fclose ends the stream even when it fails, so the pointer is cleared before the returns below
  // and the destructor does not close it twice.
  file_ = nullptr;
  if (!closed) {
    place_.discard();
    return false;
  }
  if (!place_.commit()) {
    error_ = place_.error();
    return false;
  }
  return true;
}

void line_writer::fail() {
  // errno is read first, since fclose may change it.
  error_ = std::strerror(errno);
  std::fclose(file_);
  file_ = nullptr;
  place_.discard();
}

}  // namespace transcript
