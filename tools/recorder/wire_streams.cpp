/*
 * Cuts the raw bytes of each direction back into messages and makes a transcript line of each
 * whole one. Bytes gather in pending_ one at a time, and a message is decoded the moment its
 * length is reached. On the server's side that length depends on what has already come, so
 * wanted() is asked again after each byte, while part_ moves from grids to states to over. What is
 * left when a stream ends goes out through cut() as raw bytes.
 */
#include "tools/recorder/wire_streams.h"

#include "link/wire.h"

namespace recorder {
namespace {

// Reads wire values in order from the start of a whole message.
class values {
 public:
  // The bytes must hold as many values as are read from them; wanted() sees to that before
  // message() reads.
  explicit values(std::string_view bytes) : bytes_(bytes) {}
  std::int32_t next() {
    std::int32_t v = wire::decode(bytes_.data() + at_);
    at_ += wire::VALUE_BYTES;
    return v;
  }
  template <std::size_t N>
  void fill(std::array<std::int32_t, N>& row) {
    for (std::int32_t& v : row) v = next();
  }
  // Goes row by row: on the wire the whole of row 0 comes before row 1.
  template <std::size_t R, std::size_t C>
  void fill(std::array<std::array<std::int32_t, C>, R>& rows) {
    for (auto& row : rows) fill(row);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

struct state_fields {
  std::int32_t status = 0, extra = 0;
  record_data primary_record{};
  secondary_data secondary_records{};
  pairs_data pairs{};
  triples_data triples;
};

// The triple count is the last value of a state's fixed part, so it is known before the first
// triple arrives.
constexpr std::size_t COUNT_AT = STATE_FIXED_BYTES - wire::VALUE_BYTES;

std::int32_t value_at(const std::string& bytes, std::size_t at) {
  return wire::decode(bytes.data() + at);
}

}  // namespace

// Counted in 64 bits: from a count near 2^31 a 32-bit size_t would wrap to a
// small length, and the bytes that arrived would pass for a whole state.
std::uint64_t server_stream::wanted() const {
  // In either part a status of 0 makes the header the whole message.
  if (pending_.size() < std::size_t(HEADER_BYTES) || value_at(pending_, 0) == 0)
    return HEADER_BYTES;
  if (part_ == part::grids) return GRID_MESSAGE_BYTES;
  if (pending_.size() < std::size_t(STATE_FIXED_BYTES)) return STATE_FIXED_BYTES;
  // A count of 0 wants the fixed part alone, a count of 2 two triples more.
  std::int32_t count = value_at(pending_, COUNT_AT);
  if (count < 0) return STATE_FIXED_BYTES;  // the agent reads no further
  return STATE_FIXED_BYTES + std::uint64_t(TRIPLE_BYTES) * std::uint64_t(count);
}

std::vector<transcript::line> server_stream::take(std::string_view bytes, double ms) {
  std::vector<transcript::line> out;
  for (char byte : bytes) {
    pending_ += byte;
    // Equality is enough because the size grows by one byte at a time and cannot step over the
    // end, even when one chunk holds several messages. Once the stream is over nothing more is
    // decoded, and further bytes stay in pending_ for cut().
    if (part_ != part::over && pending_.size() == wanted()) out.push_back(message(ms));
  }
  return out;
}

transcript::line server_stream::message(double ms) {
  values v(pending_);
  std::int32_t status = v.next(), extra = v.next();
  std::size_t bytes = pending_.size();
  pending_.clear();
  if (part_ == part::grids) {
    grid_a_data grid_a{};
    grid_b_data grid_b{};
    if (status != 0) {
      v.fill(grid_a);
      v.fill(grid_b);
    }
    part_ = status == 0 ? part::over : part::states;
    return transcript::grids_line(ms, status, extra, grid_a, grid_b, bytes);
  }
  if (status == 0) {
    part_ = part::over;
    return transcript::end_line(ms, extra);
  }
  state_fields s;
  s.status = status;
  s.extra = extra;
  v.fill(s.primary_record);
  v.fill(s.secondary_records);
  v.fill(s.pairs);
  std::int32_t count = v.next();
  // A negative count ends the stream: the loop below adds no triple, but the line still tells the
  // count.
  if (count < 0) part_ = part::over;
  for (std::int32_t i = 0; i < count; ++i) v.fill(s.triples.emplace_back());
  return transcript::state_line(ms, index_++, s, count, bytes);
}

std::optional<transcript::line> server_stream::cut(double ms) {
  if (pending_.empty()) return std::nullopt;
  transcript::line l =
      transcript::bytes_line(ms, transcript::FROM_SERVER, "cut short", pending_);
  pending_.clear();
  return l;
}

std::vector<transcript::line> agent_stream::take(std::string_view bytes, double ms,
                                                 std::int64_t index) {
  static const char* const VALUES[] = {"greeting", "acknowledgement"};
  std::vector<transcript::line> out;
  for (char byte : bytes) {
    pending_ += byte;
    // The first two messages are one value each; from then on each message is a step of
    // STEP_BYTES.
    if (values_ < 2 && pending_.size() == std::size_t(wire::VALUE_BYTES)) {
      out.push_back(transcript::value_line(ms, VALUES[values_++], value_at(pending_, 0)));
      pending_.clear();
    } else if (pending_.size() == std::size_t(STEP_BYTES)) {
      step_pair step{value_at(pending_, 0), value_at(pending_, wire::VALUE_BYTES)};
      // Each step completed by this call gets the same index, the one the caller passed.
      out.push_back(transcript::step_line(ms, int(index), step));
      pending_.clear();
    }
  }
  return out;
}

std::optional<transcript::line> agent_stream::cut(double ms) {
  if (pending_.empty()) return std::nullopt;
  transcript::line l = transcript::bytes_line(ms, transcript::FROM_AGENT, "cut short", pending_);
  pending_.clear();
  return l;
}

}  // namespace recorder
