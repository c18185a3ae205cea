#!/usr/bin/env python3
"""A game server written from docs/protocol.md alone, for match-runner --server.

It plays one match on 127.0.0.1:8888: the agent's greeting, the grids, the
acknowledgement, then --steps states, each answered by a step, and the end
message. Then it reports the match's outcome as docs/play.md says: the line
"outcome score=N result=win|draw|loss" on its output, or in the file that
--outcome-file names (match-runner gives one with {outcome}). Its score is
made up: the number of steps whose step[0] matches the state's extra % 5.

    match-runner --server 'python3 example_server.py --seed {seed} --outcome-file {outcome}'

Its other options play the ways a real server may behave, for the tests.
"""
import argparse
import os
import random
import socket
import struct
import subprocess
import sys
import time


def values(*numbers):
    """Little-endian 32-bit two's-complement integers, as every field is."""
    return struct.pack("<%di" % len(numbers), *numbers)


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            raise ConnectionError("the agent closed the connection")
        data += piece
    return data


def grids(rng):
    # status 1, extra 0, then grid_a (16 x 17) and grid_b (17 x 16).
    return values(1, 0, *[rng.randint(0, 9) for _ in range(16 * 17 + 17 * 16)])


def state(rng, extra):
    # status 1, extra, primary_record (5), secondary_records (3 x 5),
    # pairs (4 x 2), count, then count triples.
    count = rng.randint(0, 5)
    body = [rng.randint(-3, 12) for _ in range(5)] + [rng.randint(-100, 100) for _ in range(15)]
    body += [rng.randint(0, 20) for _ in range(8)]
    return values(1, extra, *body, count, *[rng.randint(-1000, 1000) for _ in range(3 * count)])


END = values(0, 0)  # the end message: status 0 and extra, 8 bytes


def start_children(how, note):
    # The note's name is one of each child's arguments, as it is one of the
    # server's: the tests find every process of theirs by it, whatever
    # namespace the ids they write down are of.
    code = "import os,sys,time; open(sys.argv[1],'a').write('%d\\n' % os.getpid()); time.sleep(300)"
    for _ in range(2):
        subprocess.Popen([sys.executable, "-c", code, note],
                         start_new_session=(how == "setsid"),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--steps", type=int, default=30)
    p.add_argument("--outcome-file", default="")
    p.add_argument("--outcome", choices=["line", "none", "malformed"], default="line")
    p.add_argument("--seed-note", default="", help="append the seed it was given to this file")
    p.add_argument("--pid-note", default="",
                   help="append its and its children's ids to this file (each has its name as an argument)")
    p.add_argument("--children", choices=["", "plain", "setsid"], default="")
    p.add_argument("--linger", type=float, default=0, help="stay this long after the match")
    p.add_argument("--stay-up", action="store_true", help="stay up after the match, not listening")
    p.add_argument("--listen-again", action="store_true", help="take the next agent after the match")
    p.add_argument("--matches", type=int, default=1,
                   help="play this many matches, one agent after another, as a host does")
    p.add_argument("--hang-at", type=int, default=-1, help="stop answering at this state")
    p.add_argument("--exit-early", type=int, default=-1, help="exit at this state")
    p.add_argument("--never-listen", action="store_true")
    p.add_argument("--no-end", action="store_true", help="never send the end message")
    p.add_argument("--flood", type=int, default=0, help="print this many MB of lines first")
    a = p.parse_args()

    if a.pid_note:
        with open(a.pid_note, "a") as f:
            f.write("%d\n" % os.getpid())
    if a.seed_note:
        with open(a.seed_note, "a") as f:
            f.write("%d\n" % a.seed)
    if a.children:
        start_children(a.children, a.pid_note)
    if a.never_listen:
        time.sleep(300)
    line = "x" * 99 + "\n"
    for _ in range(a.flood * 10000):
        sys.stdout.write(line)
    sys.stdout.flush()

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 8888))
    server.listen(1)
    for match in range(a.matches):
        play(server, a, random.Random(a.seed + match))

    if a.listen_again:
        server.accept()  # the next agent's connection, never played
        time.sleep(300)
    server.close()
    if a.stay_up:
        time.sleep(300)
    time.sleep(a.linger)


def play(server, a, rng):
    """One match against the next agent, and its outcome reported."""
    conn, _ = server.accept()
    if read_exactly(conn, 4) != values(2):
        sys.exit("no greeting")
    conn.sendall(grids(rng))
    if read_exactly(conn, 4) != values(1):
        sys.exit("no acknowledgement")
    score = 0
    for i in range(a.steps):
        if i == a.hang_at:
            time.sleep(300)
        if i == a.exit_early:
            sys.exit(3)
        extra = rng.randint(0, 1000)
        conn.sendall(state(rng, extra))
        first, _second = struct.unpack("<2i", read_exactly(conn, 8))
        score += first == extra % 5
    if a.no_end:
        time.sleep(300)
    conn.sendall(END)
    conn.close()
    print("played %d steps" % a.steps, flush=True)

    result = "win" if 2 * score > a.steps else "draw" if 2 * score == a.steps else "loss"
    report = "outcome score=%d result=%s" % (score, result)
    if a.outcome == "malformed":
        report = "outcome score=many"
    if a.outcome != "none":
        if a.outcome_file:
            with open(a.outcome_file, "w") as f:
                f.write(report + "\n")
        else:
            print(report, flush=True)


if __name__ == "__main__":
    main()
