// The two byte streams of one connection, as the agent moved them, cut back
// into messages and written as transcript lines. The framing is the
// protocol's (link/messages.h); only the values are decoded here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/transcript/lines.h"

namespace recorder {

// From the server: the grids, then states until one with status 0.
class server_stream {
 public:
  // Bytes as they arrived at `ms`: the lines of the messages they completed.
  std::vector<transcript::line> take(std::string_view bytes, double ms);
  // The stream ended at `ms`: a line for a message it left unfinished.
  std::optional<transcript::line> cut(double ms);

 private:
  std::uint64_t wanted() const;  // bytes the message under way needs in all
  transcript::line message(double ms);

  enum class part { grids, states, over };
  part part_ = part::grids;
  std::string pending_;  // the message under way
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
