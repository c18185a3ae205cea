# SPDX-License-Identifier: MIT
"""An example player in Python that searches as deep as its time allows.

The meaning of the values is the server's; this player makes up a toy one,
as examples/player/player.cpp does: pairs[0] is a position on grid_a, the
five choices of step[0] are moves (stay, up, right, down, left), a cell's
worth is grid_a there less grid_b's value at the mirrored cell, and
secondary_records[0] is a bonus for each first move. It scores the moves
looking one move ahead, then two, and so on until shortly before the
deadline, offers each depth's best move as it finishes it, and notes the
depth it reached.

    step-agent-pipe -- python3 examples/python/player.py
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "kits", "python"))
import step_pipe  # noqa: E402

MARGIN = 0.008  # room for the answer's way back and a busy machine
MOVES = ((0, 0), (-1, 0), (0, 1), (1, 0), (0, -1))
ROWS, COLUMNS = 16, 17


class OutOfTime(Exception):
    pass


def choose_step(view):
    stop = view.deadline - MARGIN
    grid_a, grid_b = view.grid_a, view.grid_b
    nodes = [0]

    def worth(row, column):
        row %= ROWS
        column %= COLUMNS
        return grid_a[row][column] - grid_b[column][row]

    def best_from(row, column, depth):
        if depth == 0:
            return 0
        nodes[0] += 1
        if nodes[0] % 256 == 0 and time.monotonic() >= stop:
            raise OutOfTime
        return max(worth(row + dr, column + dc) + best_from(row + dr, column + dc, depth - 1)
                   for dr, dc in MOVES)

    row, column = view.pairs[0]
    bonus = view.secondary_records[0]
    second = view.index % 2 if view.primary_record[2] > 0 else 0
    choice, reached = 0, 0
    try:
        for depth in range(1, 13):
            scores = [bonus[c] + worth(row + dr, column + dc) + best_from(row + dr, column + dc, depth - 1)
                      for c, (dr, dc) in enumerate(MOVES)]
            choice = scores.index(max(scores))
            reached = depth
            view.offer((choice, second))
    except OutOfTime:
        pass
    view.note("depth", reached)
    return (choice, second)


if __name__ == "__main__":
    step_pipe.run(choose_step)
