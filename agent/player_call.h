// choose_step, called so that a player that throws costs only its own step:
// whoever runs the player (the agent's worker, a replay) gets either the
// step or what was thrown, and the exception goes no further.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "agent/decision.h"

struct player_outcome {
  std::optional<step_pair> step;  // none when choose_step threw
  std::string threw;              // what() of what it threw, on one line
};

// The text of an exception as one line of output: a line end in it would
// split the line that names its state.
inline std::string exception_text(const char* what) {
  std::string text = what;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

inline player_outcome call_player(const step_view& view) {
  try {
    return {choose_step(view), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, exception_text(e.what())};
  } catch (...) {
    return {std::nullopt, "unknown exception"};
  }
}
