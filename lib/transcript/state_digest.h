// A short digest of a state's values, so that two runs of a player can be
// told to be runs of the same states without holding the states: the
// recorder writes it on each state's line ("digest"), the replay copies it
// into its --json, and a comparison of two runs checks it state by state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/layouts.h"

namespace transcript {

// FNV-1a (64 bits) over the state's values in the order they go on the wire
// (status, extra, the records, the pairs, the count, the triples), each as
// four bytes, least significant first: the same on every platform.
std::uint64_t state_digest(const state_message& s);

// As a line carries it: 16 lowercase hex digits.
std::string digest_text(std::uint64_t digest);
// The digest a line's text stands for; none when it is not 16 hex digits.
std::optional<std::uint64_t> digest_of_text(std::string_view text);

}  // namespace transcript
