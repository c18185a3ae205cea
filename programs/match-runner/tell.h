// What match-runner tells of a match once it has ended, from the files it
// left: the agent's output, the server's, the sparring server's summary and
// the recording.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/series/series.h"

namespace runner {

// A line from a program's output, from a file or from the command line, as
// it may be shown on a terminal: text::printable, every control
// character written out as an escape. All such text that match-runner
// prints passes through here.
std::string shown(const std::string& text);

// The first `most` non-empty lines of a file, each shown after "  | ",
// leaving out the agent's "timeout" lines when `skip_timeouts`.
std::string first_lines(const std::vector<std::string>& files, std::size_t most,
                        bool skip_timeouts = false);

// Every line of a file, shown.
std::string whole_text(const std::string& file);

// How many "timeout" lines the agent printed: its late steps.
int timeout_lines(const std::string& agent_output);

// "agent: exit status 3, printed 12 lines (2 "timeout")", then its first
// other lines.
std::string agent_report(int status, const std::string& agent_output,
                         const std::string& agent_errors);

// The late steps a recording names, each with its cause; nothing, with
// `why` set, when the recording cannot be read.
std::optional<std::vector<series::recorded_late_step>> recorded_late_steps(
    const std::string& recording, std::string& why);

// A match against a server of one's own, told by its recording alone; nothing,
// with `why` set, when the recording cannot be read.
std::optional<series::match_figures> recorded_figures(const std::string& recording,
                                                      std::uint32_t seed, std::string& why);

// The lines in which the sparring server said what the agent broke.
std::string violation_lines(const std::string& server_output);

// The match's page from its recording; false after saying why not.
bool page_from_recording(const std::string& recording, const std::string& page);

}  // namespace runner
