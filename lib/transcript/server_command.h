// The sparring server's command line that plays a match again, grids and
// states alike, from what a transcript's first line says of the match: its
// seed and the options that shape it. The server's own summary, the replay
// and the match report all show it, so that any of them tells how to play
// the same match once more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace transcript {

// "--seed 7 --steps 200 --min-count 0 ...": the seed, then every option of
// `options` (as the server writes them into a transcript) that shapes the
// match, in the server's own order.
std::string server_arguments(std::uint32_t seed, const nlohmann::json& options);

// "sparring-server --seed 7 ..." when `header` (a transcript's first line)
// carries a seed and options; nothing when it does not.
std::optional<std::string> server_command(const nlohmann::json& header);

}  // namespace transcript
