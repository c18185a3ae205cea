// On a loaded machine any step's decision may come late, and the agent then
// prints a "timeout" line; tests about something else look past those.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/diagnostic_texts.h"

struct printed_text {
  std::string rest;          // every other line, in order
  std::size_t timeouts = 0;  // how many "timeout" lines there were
};

inline printed_text split_timeouts(const std::string& printed) {
  printed_text out;
  for (std::size_t at = 0; at < printed.size();) {
    std::size_t end = printed.find('\n', at);
    end = end == std::string::npos ? printed.size() : end + 1;
    std::string line = printed.substr(at, end - at);
    if (line == diagnostic::TIMEOUT_LINE) {
      ++out.timeouts;
    } else {
      out.rest += line;
    }
    at = end;
  }
  return out;
}
