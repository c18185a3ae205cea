// The checks each line of a transcript goes through once it is JSON, in the
// order the lines come (the stream feeds them): what the line must hold for
// its kind, and how it follows the lines before it.
#pragma once

#include <string>

#include "tools/transcript/stream.h"

namespace transcript {

// What is wrong with the line being read; the stream adds its number.
struct invalid {
  std::string what;
};

class line_checker {
 public:
  // Checks e.line, line e.number, and fills in e.kind and what it holds;
  // throws invalid.
  void take(entry& e);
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

  bool grids_seen_ = false;
  int states_sent_ = 0;
  int last_whole_ = -1;
  int last_step_ = -1;
};

}  // namespace transcript
