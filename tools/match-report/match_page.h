// The match report: one self-contained HTML page that shows a transcript
// (where the match came from, a timeline of every step's times, a histogram,
// the grids and every state), for any program that has one in hand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/transcript/transcript.h"

namespace match_page {

// A decision this slow is worth a look, though it is still on time.
inline constexpr double DEFAULT_WARN_MS = 30;

// What the program writing the page knows beyond the transcript.
struct report_extras {
  // The decision's own time of each step, in the transcript's order of
  // steps, as the writing program measured it (a replay); when empty, the
  // transcript's own decision times are shown, if it has any.
  std::vector<std::optional<double>> decision_ms;
  std::string decision_source;  // who measured decision_ms, in words
  double warn_ms = DEFAULT_WARN_MS;
  // The writing program's own verdict on the match, when it has one (the
  // sparring server's violations and result); otherwise the page tells what
  // the transcript itself shows.
  std::optional<std::vector<std::string>> violations;
  std::string result;
};

// The whole page.
std::string render_report(const transcript::match& m, const report_extras& extras);

// Writes the page to `path`; false, with `why` set, when it cannot.
bool write_report(const transcript::match& m, const report_extras& extras,
                  const std::string& path, std::string& why);

}  // namespace match_page
