# A player for the kits' tests, through the Python kit: it answers each state
# with the fold of its view that tests/support/view_checksum.h makes, and
# step[1] -1 when the deadline does not look right (28 to 39 ms away as the
# decision starts). A state whose primary_record[0] is 99 it sleeps 100 ms on
# first, so that newer states wait for it. A state of more than 50 000
# triples, too many to fold in time, it answers with the low 31 bits of
# their sum and step[1] 1.
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "kits", "python"))
import step_pipe  # noqa: E402


def fold(total, value):
    return ((total ^ (value & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF


def choose_step(view):
    left = view.time_left()
    if view.triple_count > 50000:
        return (sum(view.triples) & 0x7FFFFFFF, 1)
    total = 2166136261
    for grid in (view.grid_a, view.grid_b):
        for row in grid:
            for value in row:
                total = fold(total, value)
    total = fold(total, view.extra)
    for value in view.primary_record:
        total = fold(total, value)
    for rows in (view.secondary_records, view.pairs):
        for row in rows:
            for value in row:
                total = fold(total, value)
    total = fold(total, view.triple_count)
    for value in view.triples:
        total = fold(total, value)
    total = fold(total, view.index)
    if view.primary_record[0] == 99:
        time.sleep(0.1)
    return (total & 0x7FFFFFFF, 0 if 0.028 < left <= 0.039 else -1)


step_pipe.run(choose_step)
