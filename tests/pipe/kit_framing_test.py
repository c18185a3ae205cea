# The kits' side of the pipe's framing against its literal bytes: each kit's
# greeting, its answer to a state (the fold of tests/pipe/view_check.*) on
# the pipe and in the state file, its skipping of a state the file no longer
# holds, and its one line and exit status 2 for a pipe of another version.
#   kit_framing_test.py
import os
import select
import struct
import subprocess
import sys
import time

from expectations import check, exit_status

HERE = os.path.dirname(os.path.abspath(__file__))
KITS = (("Python", ["python3", os.path.join(HERE, "view_check.py")]),
        ("JavaScript", ["node", os.path.join(HERE, "view_check.js")]))

HELLO_V2 = bytes.fromhex("01000000 0c000000") + b"STEPPIPE" + bytes.fromhex("02000000")
HELLO_V3 = bytes.fromhex("01000000 0c000000") + b"STEPPIPE" + bytes.fromhex("03000000")
GRIDS = bytes.fromhex("02000000 80080000") + bytes(2176)
# Request 5, index 2, a deadline far behind the clock's start, extra 9,
# primary_record 1..5, the rest 0, one triple (7, 8, 9).
STATE = (bytes.fromhex("03000000 9c000000 0500000000000000 0200000000000000 0000000000000080 09000000")
         + bytes.fromhex("01000000 02000000 03000000 04000000 05000000") + bytes(92)
         + bytes.fromhex("01000000 07000000 08000000 09000000"))

# The same state's body in the state file at 4096, pointed at for request 5,
# of 156 bytes, through the descriptor `fd`.
def state_in_file(request, fd):
    return (bytes.fromhex("04000000 18000000") + struct.pack("<q", request) + struct.pack("<i", fd)
            + bytes.fromhex("9c000000 0010000000000000"))


# STATE for request 6.
STATE_6 = STATE[:8] + bytes.fromhex("0600000000000000") + STATE[16:]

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
    player.stdin.write(HELLO_V2 + GRIDS + STATE)
    player.stdin.flush()
    out = read_exactly(player.stdout, 52)
    player.stdin.close()
    errors = player.stderr.read()
    check(name + ": exits 0 at the end of its input", 0, player.wait(timeout=30))
    check(name + ": greets first, in version 2", bytes.fromhex("81000000 14000000") + b"STEPPIPE"
          + bytes.fromhex("02000000"), out[:20])
    check(name + ": its greeting is 28 bytes with its clock", 28, len(out) - 24)
    # The deadline is long past: the view says so, and step[1] is -1.
    check(name + ": answers request 5 with the fold of its view",
          bytes.fromhex("82000000 10000000 0500000000000000") + struct.pack("<ii", fold_of_state(), -1),
          out[28:])
    check(name + ": prints nothing else", b"", errors + player.stdout.read())

    # The state file: the body at 4096 answers request 5; then the file
    # holds request 7 where request 5's pointer says, and the kit answers
    # nothing for it but the state after it, on the pipe.
    states = os.memfd_create("states")
    os.pwrite(states, STATE[8:], 4096)
    player = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, pass_fds=(states,))
    player.stdin.write(HELLO_V2 + GRIDS + state_in_file(5, states))
    player.stdin.flush()
    out = read_exactly(player.stdout, 52)
    os.pwrite(states, bytes.fromhex("0700000000000000"), 4096)
    player.stdin.write(state_in_file(5, states))
    player.stdin.flush()
    time.sleep(0.2)
    player.stdin.write(STATE_6)
    player.stdin.flush()
    out += read_exactly(player.stdout, 24)
    player.stdin.close()
    errors = player.stderr.read()
    check(name + ": exits 0 at the end of its input, after states in the file", 0, player.wait(timeout=30))
    check(name + ": answers request 5 in the file with the fold of its view",
          bytes.fromhex("82000000 10000000 0500000000000000") + struct.pack("<ii", fold_of_state(), -1),
          out[28:52])
    check(name + ": skips the state the file no longer holds, and answers request 6",
          bytes.fromhex("82000000 10000000 0600000000000000") + struct.pack("<ii", fold_of_state(), -1),
          out[52:])
    check(name + ": prints nothing else, with states in the file", b"", errors + player.stdout.read())
    os.close(states)

    refused = subprocess.run(command, input=HELLO_V3, capture_output=True, timeout=30)
    check(name + ": refuses a pipe of version 3 with status 2", 2, refused.returncode)
    check(name + ": and one line", b"step_pipe: the pipe speaks version 3 and this kit version 2: "
          b"use the kit of the pipe's version\n", refused.stderr)

sys.exit(exit_status())
