# The kits' side of the pipe's framing against its literal bytes: each kit's
# greeting, its answer to a state (the fold of tests/pipe/view_check.*), and
# its one line and exit status 2 for a pipe of another version.
#   kit_framing_test.py
import os
import select
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
KITS = (("Python", ["python3", os.path.join(HERE, "view_check.py")]),
        ("JavaScript", ["node", os.path.join(HERE, "view_check.js")]))

HELLO_V1 = bytes.fromhex("01000000 0c000000") + b"STEPPIPE" + bytes.fromhex("01000000")
HELLO_V2 = bytes.fromhex("01000000 0c000000") + b"STEPPIPE" + bytes.fromhex("02000000")
GRIDS = bytes.fromhex("02000000 80080000") + bytes(2176)
# Request 5, index 2, a deadline far behind the clock's start, extra 9,
# primary_record 1..5, the rest 0, one triple (7, 8, 9).
STATE = (bytes.fromhex("03000000 9c000000 0500000000000000 0200000000000000 0000000000000080 09000000")
         + bytes.fromhex("01000000 02000000 03000000 04000000 05000000") + bytes(92)
         + bytes.fromhex("01000000 07000000 08000000 09000000"))

failures = 0


def check(what, expected, actual):
    global failures
    if expected == actual:
        print("ok: %s" % what)
        return
    failures += 1
    print("FAILED: %s\n  expected: %r\n  actual:   %r" % (what, expected, actual))


def fold_of_state():
    """The fold view_check answers with: the zero grids, then the state."""
    total = 2166136261
    def fold(t, v):
        return ((t ^ (v & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    for v in [0] * 544 + [9, 1, 2, 3, 4, 5] + [0] * 23 + [1, 7, 8, 9, 2]:
        total = fold(total, v)
    return total & 0x7FFFFFFF


def read_exactly(stream, n, seconds=10):
    out = b""
    while len(out) < n:
        ready, _, _ = select.select([stream], [], [], seconds)
        if not ready:
            break
        chunk = os.read(stream.fileno(), n - len(out))
        if not chunk:
            break
        out += chunk
    return out


for name, command in KITS:
    # The input stays open until the answer has come: a kit that reads the
    # end of its input takes the match to be over, and answers nothing more.
    player = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    player.stdin.write(HELLO_V1 + GRIDS + STATE)
    player.stdin.flush()
    out = read_exactly(player.stdout, 52)
    player.stdin.close()
    errors = player.stderr.read()
    check(name + ": exits 0 at the end of its input", 0, player.wait(timeout=30))
    check(name + ": greets first, in version 1", bytes.fromhex("81000000 14000000") + b"STEPPIPE"
          + bytes.fromhex("01000000"), out[:20])
    check(name + ": its greeting is 28 bytes with its clock", 28, len(out) - 24)
    # The deadline is long past: the view says so, and step[1] is -1.
    check(name + ": answers request 5 with the fold of its view",
          bytes.fromhex("82000000 10000000 0500000000000000") + struct.pack("<ii", fold_of_state(), -1),
          out[28:])
    check(name + ": prints nothing else", b"", errors + player.stdout.read())

    refused = subprocess.run(command, input=HELLO_V2, capture_output=True, timeout=30)
    check(name + ": refuses a pipe of version 2 with status 2", 2, refused.returncode)
    check(name + ": and one line", b"step_pipe: the pipe speaks version 2 and this kit version 1: "
          b"use the kit of the pipe's version\n", refused.stderr)

sys.exit(1 if failures else 0)
