// SPDX-License-Identifier: MIT
// An example player in JavaScript that searches as deep as its time allows.
//
// The meaning of the values is the server's; this player makes up a toy one,
// as examples/player/player.cpp does: pairs[0] is a position on grid_a, the
// five choices of step[0] are moves (stay, up, right, down, left), a cell's
// worth is grid_a there less grid_b's value at the mirrored cell, and
// secondary_records[0] is a bonus for each first move. It scores the moves
// looking one move ahead, then two, and so on until shortly before the
// deadline, offers each depth's best move as it finishes it, and notes the
// depth it reached.
//
//   step-agent-pipe -- node examples/javascript/player.js
'use strict';

// The kit of this tree, or the installed one.
const step_pipe = (() => {
  try {
    return require(require('path').join(__dirname, '..', '..', 'kits', 'javascript', 'step_pipe.js'));
  } catch (e) {
    if (e.code !== 'MODULE_NOT_FOUND') throw e;
    return require('step_pipe');
  }
})();

const MARGIN_NS = 8_000_000n;  // room for the answer's way back and a busy machine
const MOVES = [[0, 0], [-1, 0], [0, 1], [1, 0], [0, -1]];
const ROWS = 16, COLUMNS = 17;

class OutOfTime extends Error {}

function choose_step(view) {
  const stop = view.deadline_ns - MARGIN_NS;
  const { grid_a, grid_b } = view;
  let nodes = 0;
  // Positions may sit at the ends of the 32-bit range: the sums stay exact
  // in a double, and the remainder is taken to be positive.
  const worth = (row, column) => {
    row = ((row % ROWS) + ROWS) % ROWS;
    column = ((column % COLUMNS) + COLUMNS) % COLUMNS;
    return grid_a[row][column] - grid_b[column][row];
  };
  const best_from = (row, column, depth) => {
    if (depth === 0) return 0;
    if (++nodes % 256 === 0 && process.hrtime.bigint() >= stop) throw new OutOfTime();
    let best = -Infinity;
    for (const [dr, dc] of MOVES) {
      const total = worth(row + dr, column + dc) + best_from(row + dr, column + dc, depth - 1);
      if (total > best) best = total;
    }
    return best;
  };
  const [row, column] = view.pairs[0];
  const bonus = view.secondary_records[0];
  const second = view.primary_record[2] > 0 ? view.index % 2 : 0;
  let choice = 0, reached = 0;
  try {
    for (let depth = 1; depth <= 12; ++depth) {
      let best = -Infinity, best_choice = 0;
      MOVES.forEach(([dr, dc], c) => {
        const total = bonus[c] + worth(row + dr, column + dc) + best_from(row + dr, column + dc, depth - 1);
        if (total > best) { best = total; best_choice = c; }
      });
      choice = best_choice;
      reached = depth;
      view.offer([choice, second]);
    }
  } catch (e) {
    if (!(e instanceof OutOfTime)) throw e;
  }
  view.note('depth', reached);
  return [choice, second];
}

step_pipe.run(choose_step);
