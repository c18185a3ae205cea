// What the agent prints, byte for byte, as the tests expect it. Written out
// here, not taken from the agent's sources, so that a changed text fails the
// tests. A stream line is one of these followed by one more line end.
#pragma once

#include <string>

namespace diagnostic {

inline const std::string LOST = "[Error] : Connection lose\n";
inline const std::string LOST_IN_GRIDS = "[Error] : Connection lose, trying to reconnect...\n";
inline const std::string GAVE_UP = "[Error] : maximum connection try reached!\n";
inline const std::string NOT_CONNECTED =
    "[Error] : trying to send step before connection is established\n";
inline const std::string LIBRARY_FAILED = "WSAStartup Fail ";  // then the code, no line end
inline const std::string TIMEOUT_LINE = "timeout\n";            // "timeout" as a stream line

inline std::string stream_line(const std::string& text) { return text + "\n"; }

}  // namespace diagnostic
