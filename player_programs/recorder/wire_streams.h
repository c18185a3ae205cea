// The two byte streams of one connection, as the agent moved them, cut back
// into messages and written as transcript lines. The server's is read by
// the agent's own stream reader (link/stream_reader.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/transcript/lines.h"
#include "link/layouts.h"
#include "link/stream_reader.h"

namespace recorder {

// From the server: the grids, then states until one with status 0.
class server_stream {
 public:
  server_stream() { restart(); }
  server_stream(const server_stream&) = delete;  // the reader places into this one
  server_stream& operator=(const server_stream&) = delete;

  // Starts again on the grids, for a new connection.
  void restart();

  // Bytes as they arrived at `ms`: the lines of the messages they completed.
  std::vector<transcript::line> take(std::string_view bytes, double ms);
  // The stream ended at `ms`: a line for a message it left unfinished.
  std::optional<transcript::line> cut(double ms);

 private:
  // The line of the message the reader has just ended; begins the next.
  transcript::line message(double ms);

  enum class part { grids, states, over };
  part part_ = part::grids;
  stream_reader reader_;
  grids_message grids_;
  state_message state_;
  std::string pending_;  // the message under way, for a line should it be cut
  int index_ = 0;        // of the next state
};

// From the agent: its greeting, its acknowledgement, then one step a state.
class agent_stream {
 public:
  // Bytes the system took at `ms`; a step line answers state `index`.
  std::vector<transcript::line> take(std::string_view bytes, double ms, std::int64_t index);
  std::optional<transcript::line> cut(double ms);

 private:
  int values_ = 0;  // greeting and acknowledgement so far
  std::string pending_;
};

}  // namespace recorder
