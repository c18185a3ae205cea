# A player for the pipe's tests, speaking the framing byte for byte by
# itself (not through the kit), that misbehaves as its command line says:
#   scripted_player.py PIDFILE MODE [N]
# It first starts a grandchild (sleep) and writes both process ids to
# PIDFILE, so that a test can see nothing is left running. Every state it
# answers with (index % 4, index % 2) unless MODE says otherwise at state N:
#   answer      answers every state
#   crash       exits with status 3 on state N
#   orphan-crash  the same, its grandchild holding its pipes open
#   hang        stops answering at state N, ignoring SIGTERM and the end of its input
#   close       closes its standard output at state N and waits
#   close-input closes its standard input at state N and waits
#   garbage     writes a line of text at state N
#   late        answers state N 60 ms late, the rest in time
#   stale       answers state N only once state N+1 has come, then N+1
#   early       answers state N with a request 6 ahead of it
#   ignore-eof  answers every state, and goes on running once its input ends
#   version     greets with version N
#   shrink      cuts the state file short when state N comes through it
import os
import signal
import struct
import subprocess
import sys
import time

pidfile, mode = sys.argv[1], sys.argv[2]
n = int(sys.argv[3]) if len(sys.argv) > 3 else -1

# A grandchild that keeps the pipes open only in orphan-crash.
keeps = None if mode == "orphan-crash" else subprocess.DEVNULL
grandchild = subprocess.Popen(["sleep", "300"], stdin=keeps, stdout=keeps)
with open(pidfile, "w") as f:
    f.write("%d %d\n" % (os.getpid(), grandchild.pid))


def write(data):
    os.write(1, data)


def read_exactly(count):
    out = b""
    while len(out) < count:
        chunk = os.read(0, count - len(out))
        if not chunk:
            return None
        out += chunk
    return out


def message():
    head = read_exactly(8)
    if head is None:
        return None, None
    kind, length = struct.unpack("<II", head)
    return kind, read_exactly(length)


def answer(request, first, second):
    write(struct.pack("<IIqii", 0x82, 16, request, first, second))


def forever():
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    while True:
        time.sleep(1)


version = n if mode == "version" else 2
write(struct.pack("<II8sIq", 0x81, 20, b"STEPPIPE", version, time.monotonic_ns()))
kind, body = message()
held = None
while True:
    kind, body = message()
    if kind is None:
        if mode == "ignore-eof":
            forever()
        sys.exit(0)
    if kind == 4:
        request, descriptor, length, offset = struct.unpack("<qIIQ", body)
        body = os.pread(descriptor, length, offset)
        request, index = struct.unpack_from("<qq", body)
        if mode == "shrink" and index == n:
            try:
                os.ftruncate(descriptor, 0)
            except OSError:
                pass
    elif kind != 3:
        continue
    request, index = struct.unpack_from("<qq", body)
    step = (index % 4, index % 2)
    if index == n:
        if mode in ("crash", "orphan-crash"):
            sys.exit(3)
        if mode == "hang":
            forever()
        if mode == "close":
            os.close(1)
            forever()
        if mode == "close-input":
            os.close(0)
            forever()
        if mode == "garbage":
            write(b"hello world\n")
            continue
        if mode == "late":
            time.sleep(0.06)
        if mode == "stale":
            held = (request, step)
            continue
        if mode == "early":
            answer(request + 6, *step)
            continue
    if held:
        answer(held[0], *held[1])
        held = None
    answer(request, *step)
