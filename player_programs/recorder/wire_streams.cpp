/*
 * Turns the raw bytes of a connection back into transcript lines, one a message. Both streams keep
 * the bytes of an unfinished message in pending_ between calls, so take accepts pieces of any size
 * and cut makes a line of what remains. The server's side asks its reader how much to feed and
 * when a message ends; the agent's side goes by fixed sizes alone.
 */
#include "player_programs/recorder/wire_streams.h"

#include <algorithm>

#include "link/wire.h"

namespace recorder {
namespace {

std::int32_t value_at(const std::string& bytes, std::size_t at) {
  return wire::decode(bytes.data() + at);
}

}  // namespace

void server_stream::restart() {
  part_ = part::grids;
  pending_.clear();
  index_ = 0;
  reader_.begin(grids_);
}

std::vector<transcript::line> server_stream::take(std::string_view bytes, double ms) {
  std::vector<transcript::line> out;
  while (!bytes.empty() && part_ != part::over) {
    // Never feeds past what the reader wants, so a piece cannot run over a message's end: with 10
    // wanted and 25 at hand, 10 go in and 15 wait for the next turn.
    std::size_t n = std::min(bytes.size(), std::size_t(reader_.wanted()));
    pending_.append(bytes.substr(0, n));
    stream_reader::outcome how = reader_.feed({bytes.data(), n});
    bytes.remove_prefix(n);
    if (how == stream_reader::outcome::no_memory) part_ = part::over;  // the bytes stay
    else if (how != stream_reader::outcome::wanting) out.push_back(message(ms));
  }
  // What comes after the end is no message; a cut line shows it.
  pending_.append(bytes);
  return out;
}

transcript::line server_stream::message(double ms) {
  std::size_t bytes = pending_.size();
  pending_.clear();
  stream_reader::outcome how = reader_.result();
  if (part_ == part::grids) {
    part_ = how == stream_reader::outcome::whole ? part::states : part::over;
    if (part_ == part::states) reader_.begin(state_);
    return transcript::grids_line(ms, grids_, bytes);
  }
  if (how == stream_reader::outcome::ended) {
    part_ = part::over;
    return transcript::end_line(ms, state_.extra);
  }
  if (how != stream_reader::outcome::whole) {
    // The state still gets its line, with the count as read but no triples; take then leaves later
    // bytes in pending_.
    part_ = part::over;  // a broken count: the agent reads no further
    state_.triples.clear();
  }
  // The line is only written: its triples need no tree.
  transcript::line l =
      transcript::state_line_to_write(ms, index_++, state_, reader_.count(), bytes);
  // Begun only once the line is built, since the reader places the next state into the same
  // state_.
  if (part_ == part::states) reader_.begin(state_);
  return l;
}

std::optional<transcript::line> server_stream::cut(double ms) {
  if (pending_.empty()) return std::nullopt;
  transcript::line l =
      transcript::bytes_line(ms, transcript::FROM_SERVER, "cut short", pending_);
  // Emptied so that a second cut, as when the connection closes after the server's end, writes
  // nothing twice.
  pending_.clear();
  return l;
}

std::vector<transcript::line> agent_stream::take(std::string_view bytes, double ms,
                                                 std::int64_t index) {
  static const char* const VALUES[] = {"greeting", "acknowledgement"};
  std::vector<transcript::line> out;
  for (char byte : bytes) {
    pending_ += byte;
    // Once both single values are in, this test fails for good and bytes gather up to a whole
    // step.
    if (values_ < 2 && pending_.size() == std::size_t(wire::VALUE_BYTES)) {
      out.push_back(transcript::value_line(ms, VALUES[values_++], value_at(pending_, 0)));
      pending_.clear();
    } else if (pending_.size() == std::size_t(STEP_BYTES)) {
      step_pair step{value_at(pending_, 0), value_at(pending_, wire::VALUE_BYTES)};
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
