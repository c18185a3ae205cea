// The messages between the agent and the server, byte for byte: their
// fields as types, and their sizes on the wire.
//
// Every field is one wire value (wire.h). In order on one connection:
//   client: greeting (connection.h), once per new connection
//   server: grid message      header, grid_a, grid_b
//   client: grid acknowledgement
//   then, repeated:
//   server: state message     header, primary_record, secondary_records,
//                             pairs, count, count triples
//   client: step message      step[0], step[1]
// A header is status then extra; status 0 means no body follows and the
// server has ended the exchange. Matrices go row by row, each row in order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "link/wire.h"

inline constexpr std::int32_t GRID_ACK_VALUE = 1;

inline constexpr int GRID_A_ROWS = 16, GRID_A_COLUMNS = 17;
inline constexpr int GRID_B_ROWS = 17, GRID_B_COLUMNS = 16;
inline constexpr int RECORD_VALUES = 5;
inline constexpr int SECONDARY_ROWS = 3;
inline constexpr int PAIR_ROWS = 4, PAIR_VALUES = 2;
inline constexpr int TRIPLE_VALUES = 3;

template <int ROWS, int COLUMNS>
using matrix = std::array<std::array<std::int32_t, COLUMNS>, ROWS>;

using grid_a_data = matrix<GRID_A_ROWS, GRID_A_COLUMNS>;
using grid_b_data = matrix<GRID_B_ROWS, GRID_B_COLUMNS>;
using record_data = std::array<std::int32_t, RECORD_VALUES>;
using secondary_data = matrix<SECONDARY_ROWS, RECORD_VALUES>;
using pairs_data = matrix<PAIR_ROWS, PAIR_VALUES>;
using triple_entry = std::array<std::int32_t, TRIPLE_VALUES>;
using triples_data = std::vector<triple_entry>;
using step_pair = std::array<std::int32_t, 2>;

// The grid message; a status of 0 leaves the grids out.
struct grids_message {
  std::int32_t status = 1;
  std::int32_t extra = 0;
  grid_a_data grid_a{};
  grid_b_data grid_b{};

  bool operator==(const grids_message&) const = default;
};

// The state message. Its count on the wire is the number of triples.
struct state_message {
  std::int32_t status = 1;
  std::int32_t extra = 0;
  record_data primary_record{};
  secondary_data secondary_records{};
  pairs_data pairs{};
  triples_data triples;

  bool operator==(const state_message&) const = default;
};

// Sizes on the wire, in bytes.
inline constexpr int HEADER_BYTES = 2 * wire::VALUE_BYTES;
inline constexpr int GRID_MESSAGE_BYTES =
    HEADER_BYTES + int(sizeof(grid_a_data) + sizeof(grid_b_data));
inline constexpr int TRIPLE_BYTES = int(sizeof(triple_entry));
// A state message is STATE_FIXED_BYTES + TRIPLE_BYTES * count.
inline constexpr int STATE_FIXED_BYTES =
    HEADER_BYTES +
    int(sizeof(record_data) + sizeof(secondary_data) + sizeof(pairs_data)) +
    wire::VALUE_BYTES;
// The bytes of a state message of `count` triples.
inline constexpr std::int64_t state_message_bytes(std::int64_t count) {
  return STATE_FIXED_BYTES + std::int64_t(TRIPLE_BYTES) * count;
}
inline constexpr int STEP_BYTES = int(sizeof(step_pair));
// What follows a header whose status is not 0: the grid message's body, and
// a state's body up to its triples (the count last).
inline constexpr int GRID_BODY_BYTES = GRID_MESSAGE_BYTES - HEADER_BYTES;
inline constexpr int STATE_BODY_FIXED_BYTES = STATE_FIXED_BYTES - HEADER_BYTES;

static_assert(GRID_MESSAGE_BYTES == 2184 && STATE_FIXED_BYTES == 124 &&
              TRIPLE_BYTES == 12 && STEP_BYTES == 8);
