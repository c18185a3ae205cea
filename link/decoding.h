// Message bodies from their bytes, as pure functions over a byte span: the
// receives use them on what arrived, and the fuzz target calls them on
// arbitrary bytes. Each fills its places in wire order from the whole values
// the span holds and leaves every place after the last of them as it was, so
// that after a cut the values that arrived are in place and nothing else
// changed. Bytes after the last whole value are ignored.
#pragma once

#include <cstdint>
#include <span>

#include "link/messages.h"

namespace decoding {

// The body of a grid message: grid_a, then grid_b.
void grids(std::span<const char> bytes, grid_a_data& grid_a, grid_b_data& grid_b);

// The body of a state message up to its triples, the count last.
void state_fixed(std::span<const char> bytes, record_data& primary_record,
                 secondary_data& secondary_records, pairs_data& pairs, std::int32_t& count);

// Appends one entry for every triple that has at least one whole value in
// `bytes` (an entry cut short keeps zeros after its last value), so the
// entries grow with the bytes, never with a count.
void append_triples(std::span<const char> bytes, triples_data& triples);

}  // namespace decoding
