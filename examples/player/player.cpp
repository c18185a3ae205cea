// An example player that searches as deep as its time allows.
//
// The meaning of the values is the server's; this player makes up a toy one
// to show the parts a real player uses. It takes pairs[0] as a position on
// grid_a, the five choices of step[0] as moves (stay, up, right, down, left),
// a cell's worth as grid_a there less grid_b's value at the mirrored cell,
// and secondary_records[0] as a bonus for each first move. It scores the
// moves looking one move ahead, then two, and so on, until shortly before
// the deadline, and answers with the best move of the deepest look-ahead it
// finished. It offers each depth's best move as it finishes it, so that a
// worker held up past the deadline still has an answer there, and notes the
// depth it reached.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "agent/decision.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Room left for handing the answer over to the loop, and for a busy machine
// that lets the worker's thread wait a few milliseconds before it runs on.
constexpr auto MARGIN = std::chrono::milliseconds(8);
constexpr int MOVES[FIRST_CHOICES][2] = {{0, 0}, {-1, 0}, {0, 1}, {1, 0}, {0, -1}};

struct search {
  const step_view& view;
  clock_type::time_point stop;
  long nodes = 0;

  bool out_of_time() {
    return ++nodes % 1024 == 0 && clock_type::now() >= stop;  // the clock is not free
  }

  // Positions are 64-bit: the server's values may sit at the ends of the
  // 32-bit range, and a move must not overflow them.
  std::int64_t worth(std::int64_t row, std::int64_t column) const {
    row = (row % GRID_A_ROWS + GRID_A_ROWS) % GRID_A_ROWS;
    column = (column % GRID_A_COLUMNS + GRID_A_COLUMNS) % GRID_A_COLUMNS;
    return std::int64_t(view.grid_a[row][column]) - view.grid_b[column][row];
  }

  // The best total over `depth` more moves from (row, column), or nothing
  // when time ran out on the way.
  std::optional<std::int64_t> best_from(std::int64_t row, std::int64_t column, int depth) {
    if (depth == 0) return 0;
    if (out_of_time()) return std::nullopt;
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    for (const auto& move : MOVES) {
      std::int64_t r = row + move[0], c = column + move[1];
      std::optional<std::int64_t> rest = best_from(r, c, depth - 1);
      if (!rest) return std::nullopt;
      best = std::max(best, worth(r, c) + *rest);
    }
    return best;
  }

  // The best first move looking `depth` moves ahead, or nothing when time
  // ran out first.
  std::optional<std::int32_t> best_move(int depth) {
    std::int64_t row = view.pairs[0][0], column = view.pairs[0][1];
    std::int32_t best_choice = 0;
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    for (std::int32_t choice = 0; choice < FIRST_CHOICES; ++choice) {
      std::int64_t r = row + MOVES[choice][0], c = column + MOVES[choice][1];
      std::optional<std::int64_t> rest = best_from(r, c, depth - 1);
      if (!rest) return std::nullopt;
      std::int64_t total = view.secondary_records[0][choice] + worth(r, c) + *rest;
      if (total > best) best = total, best_choice = choice;
    }
    return best_choice;
  }
};

}  // namespace

step_pair choose_step(const step_view& view) {
  search s{view, view.deadline - MARGIN};
  // step[1] may be 1 only when the state allows it (primary_record[2] > 0).
  std::int32_t second = view.primary_record[2] > 0 ? (view.index % SECOND_CHOICES) : 0;
  std::int32_t choice = 0;  // staying put is the answer when even one move ahead cannot be scored
  int reached = 0;
  for (int depth = 1; depth <= 12; ++depth) {
    std::optional<std::int32_t> best = s.best_move(depth);
    if (!best) break;
    choice = *best;
    reached = depth;
    // Should the machine take the core away before the next depth is done,
    // the loop sends this one at the deadline rather than the default.
    view.offer({choice, second});
  }
  view.note("depth", reached);  // how far it saw, for the recording and the replay
  return {choice, second};
}
