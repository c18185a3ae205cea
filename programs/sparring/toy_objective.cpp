/*
 * Gives one step its worth from the grids and the state it answers, and turns a match's summed
 * worth into a win, loss or draw by its sign.
 */
#include "programs/sparring/toy_objective.h"

namespace sparring {
namespace {

constexpr int MOVES[FIRST_CHOICES][2] = {{0, 0}, {-1, 0}, {0, 1}, {1, 0}, {0, -1}};

std::int64_t wrapped(std::int64_t value, std::int64_t size) {
  // The remainder takes the sign of value, so with a size of 16 a row of -1 gives -1, and adding
  // the size makes it 15.
  return (value % size + size) % size;
}

}  // namespace

std::int64_t toy_step_worth(const grids_message& grids, const state_message& state,
                            step_pair step) {
  if (step[0] < 0 || step[0] >= FIRST_CHOICES) return 0;
  std::int64_t row = wrapped(std::int64_t(state.pairs[0][0]) + MOVES[step[0]][0], GRID_A_ROWS);
  std::int64_t column =
      wrapped(std::int64_t(state.pairs[0][1]) + MOVES[step[0]][1], GRID_A_COLUMNS);
  return std::int64_t(state.secondary_records[0][step[0]]) + grids.grid_a[row][column] -
         grids.grid_b[column][row];
}

outcome::match_outcome toy_outcome(std::int64_t score) {
  outcome::result verdict = score > 0   ? outcome::result::win
                            : score < 0 ? outcome::result::loss
                                        : outcome::result::draw;
  return outcome::match_outcome::of(double(score), verdict);
}

}  // namespace sparring
