# SPDX-License-Identifier: MIT
"""A player for step-agent-pipe, in Python, with the standard library only.

Write one function, choose_step(view), and hand it to run():

    import step_pipe

    def choose_step(view):
        return (0, 0)

    step_pipe.run(choose_step)

and play it with `step-agent-pipe -- python3 my_player.py`. The kit reads
the pipe's framing (docs/pipe-protocol.md), skips the states a newer one has
overtaken, and writes the answer, the offers and the notes. Standard output
is the pipe's: print() goes to standard error once run() has started.

The view's fields, by name: index, extra, grid_a (16 rows of 17), grid_b
(17 rows of 16), primary_record (5 values), secondary_records (3 rows of 5),
pairs (4 rows of 2), triples (flat: 3 values a triple, triple_count of them;
view.triple(i) gives one as a tuple) and deadline, on time.monotonic()'s
clock; view.time_left() is the seconds to it. view.offer((a, b)) offers the
best step so far, which goes out at the deadline should choose_step not
have returned; view.note("depth", 5) and view.note("why", "text") note
numbers and texts for the recording.
"""

import array
import mmap
import os
import select
import struct
import sys
import time

VERSION = 2
MAGIC = b"STEPPIPE"

HELLO, GRIDS, STATE, STATE_IN_FILE = 1, 2, 3, 4
PLAYER_HELLO, ANSWER, OFFER, NOTE_NUMBER, NOTE_TEXT = 0x81, 0x82, 0x83, 0x84, 0x85

# The next state comes just after the deadline of the last: the kit is awake
# for it from AWAKE_BEFORE before that deadline to AWAKE_AFTER after it.
AWAKE_BEFORE = 0.0005
AWAKE_AFTER = 0.004
# Within a state, the kit reads without sleeping while its bytes keep coming
# at most this far apart.
AWAKE_READING = 0.002

_HEAD = struct.Struct("<II")
_STATE_FIXED = struct.Struct("<qqqi5i15i8iI")
_GRIDS = struct.Struct("<544i")
_ANSWER = struct.Struct("<IIqii")
_IN_FILE = struct.Struct("<qiIQ")


class PipeError(Exception):
    """The pipe sent what this kit cannot read."""


class View:
    """One state, as choose_step sees it."""

    __slots__ = ("index", "deadline", "extra", "grid_a", "grid_b", "primary_record",
                 "secondary_records", "pairs", "triples", "triple_count", "_request", "_out")

    def time_left(self):
        """Seconds to the deadline (negative once it has passed)."""
        return self.deadline - time.monotonic()

    def triple(self, i):
        t = self.triples
        return (t[3 * i], t[3 * i + 1], t[3 * i + 2])

    def offer(self, step):
        """The best step so far: sent at the deadline unless choose_step returns first."""
        self._out.answer(OFFER, self._request, step)

    def note(self, name, value):
        """A small named number, or a short text, for the recording to show."""
        self._out.note(self._request, name, value)


class _Output:
    def __init__(self, fd):
        self.fd = fd

    def write(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]

    def answer(self, kind, request, step):
        first, second = step
        self.write(_ANSWER.pack(kind, 16, request, int(first), int(second)))

    def note(self, request, name, value):
        name = str(name).encode("utf-8")
        if isinstance(value, str):
            text = value.encode("utf-8")
            self.write(struct.pack("<IIqI", NOTE_TEXT, 12 + len(name) + len(text), request,
                                   len(name)) + name + text)
        else:
            self.write(struct.pack("<IIqd", NOTE_NUMBER, 16 + len(name), request,
                                   float(value)) + name)


class _Input:
    """Whole messages from the pipe; a big body is read straight into its own buffer.

    The pipe is read without blocking, and waited on with select() only when
    there is nothing to read: the kit can then look for a state in one call
    that is the read itself."""

    def __init__(self, fd):
        self.fd = fd
        self.buffer = bytearray()
        self.spare = None  # a big state's buffer, for the next big state once no view holds it
        self.maps = {}  # the state file mapped, by its descriptor
        os.set_blocking(fd, False)

    def readable(self, timeout=0):
        if self.buffer:
            return True
        ready, _, _ = select.select([self.fd], [], [], timeout)
        return bool(ready)

    def _read_now(self):
        """What the pipe holds, without waiting; False when it holds nothing."""
        try:
            chunk = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return False
        if not chunk:
            raise EOFError
        self.buffer += chunk
        return True

    def more_now(self):
        """True when a message has begun to arrive, without waiting."""
        return bool(self.buffer) or self._read_now()

    def await_next(self, wake, until):
        """Sleeps until `wake`, then looks without sleeping until a message
        comes or `until` passes: a process that slept through the step wakes
        late on a busy or virtual machine, one that is already awake does not."""
        left = wake - time.monotonic()
        if left > 0 and self.readable(left):
            return
        while time.monotonic() < until:
            if self.more_now():
                return

    def _more(self):
        while not self._read_now():
            select.select([self.fd], [], [])

    def _body(self, length):
        if length < 1 << 16:
            return bytearray(length)
        # Two references: self.spare and getrefcount's own; a view of an
        # earlier state that a player kept holds a third.
        if self.spare is None or len(self.spare) < length or sys.getrefcount(self.spare) > 2:
            self.spare = bytearray(length)
        return memoryview(self.spare)[:length]

    def from_file(self, pointer):
        """The body a state-in-file message points at; None when the pipe
        has begun to write a newer state over it."""
        if len(pointer) != _IN_FILE.size:
            raise PipeError("a state-in-file message of %d bytes" % len(pointer))
        _, fd, length, offset = _IN_FILE.unpack(pointer)
        body = self._body(length)
        into = memoryview(body)
        stands = pointer[:8]
        try:
            mapped = self._mapped(fd, offset + length)
            if mapped is not None:
                with memoryview(mapped) as m:
                    into[:] = m[offset:offset + length]
                again = mapped[offset:offset + 8]
            else:
                have = 0
                while have < length:
                    got = os.preadv(fd, [into[have:]], offset + have)
                    if got == 0:
                        raise PipeError("the state file ends before its state")
                    have += got
                again = os.pread(fd, 8, offset)
        except OSError as e:
            raise PipeError("cannot read the state file: %s" % e.strerror)
        # The pipe writes a body's request first: one that still stands
        # there now means the bytes read were all this state's.
        if body[:8] != stands or again != stands:
            return None
        return body

    def _mapped(self, fd, end):
        """The state file mapped, as far as `end` at least; None where it
        cannot be (it is then read with preadv)."""
        mapped = self.maps.get(fd)
        if mapped is None or len(mapped) < end:
            size = os.fstat(fd).st_size
            if size < end:
                raise PipeError("the state file ends before its state")
            try:
                mapped = mmap.mmap(fd, size, mmap.MAP_SHARED, mmap.PROT_READ)
            except (OSError, ValueError):
                return None
            self.maps[fd] = mapped  # an outgrown one closes once nothing holds it
        return mapped

    def message(self):
        while len(self.buffer) < _HEAD.size:
            self._more()
        kind, length = _HEAD.unpack_from(self.buffer)
        body = self._body(length)
        have = min(length, len(self.buffer) - _HEAD.size)
        body[:have] = self.buffer[_HEAD.size:_HEAD.size + have]
        del self.buffer[:_HEAD.size + have]
        view = memoryview(body)
        awake_until = time.monotonic() + AWAKE_READING
        while have < length:
            try:
                got = os.readv(self.fd, [view[have:]])
            except BlockingIOError:
                # The rest of a big state is being written: it comes at
                # once to a reader that is awake. select() looks without
                # taking the pipe's lock from the writer.
                timeout = 0 if time.monotonic() < awake_until else None
                select.select([self.fd], [], [], timeout)
                continue
            if got == 0:
                raise EOFError
            have += got
            awake_until = time.monotonic() + AWAKE_READING
        return kind, body


def _rows(values, columns):
    return [values[i:i + columns] for i in range(0, len(values), columns)]


class _Player:
    def __init__(self, choose_step, fd_in=0, fd_out=1):
        self.choose_step = choose_step
        self.input = _Input(fd_in)
        self.output = _Output(fd_out)
        self.grid_a = self.grid_b = None
        self.expected = None  # when the next state is due: just after the last one's deadline

    def greet(self):
        self.output.write(struct.pack("<II8sIq", PLAYER_HELLO, 20, MAGIC, VERSION,
                                      time.monotonic_ns()))
        kind, body = self.input.message()
        if kind != HELLO or len(body) != 12 or body[:8] != MAGIC:
            raise PipeError("the pipe's first message is no greeting")
        (version,) = struct.unpack_from("<I", body, 8)
        if version != VERSION:
            raise PipeError("the pipe speaks version %d and this kit version %d: "
                            "use the kit of the pipe's version" % (version, VERSION))

    def newest_state(self):
        """The newest whole state the pipe has sent, skipping those it overtook."""
        if self.expected is not None:
            self.input.await_next(self.expected - AWAKE_BEFORE, self.expected + AWAKE_AFTER)
        while True:
            state = None
            while state is None or self.input.more_now():
                kind, body = self.input.message()
                if kind == GRIDS:
                    values = _GRIDS.unpack(body)
                    self.grid_a = _rows(values[:272], 17)
                    self.grid_b = _rows(values[272:], 16)
                elif kind in (STATE, STATE_IN_FILE):
                    state = (kind, body)
                else:
                    raise PipeError("a message of unknown kind %#x" % kind)
            kind, body = state
            if kind == STATE:
                return body
            body = self.input.from_file(body)
            if body is not None:
                return body
            # The pipe began to write a newer state where this one was: it
            # is on its way.

    def view_of(self, body):
        fields = _STATE_FIXED.unpack_from(body)
        view = View()
        view._request, view.index, deadline_ns, view.extra = fields[:4]
        view.deadline = deadline_ns / 1e9
        view.primary_record = fields[4:9]
        view.secondary_records = _rows(fields[9:24], 5)
        view.pairs = _rows(fields[24:32], 2)
        view.triple_count = fields[32]
        triples = memoryview(body)[_STATE_FIXED.size:]
        if sys.byteorder == "little":
            view.triples = triples.cast("i")
        else:
            view.triples = array.array("i", triples.tobytes())
            view.triples.byteswap()
        view.grid_a, view.grid_b = self.grid_a, self.grid_b
        view._out = self.output
        return view

    def play(self):
        self.greet()
        while True:
            self.decide(self.newest_state())

    def decide(self, body):
        """Answers one state. Its view goes when this returns, unless the
        player keeps it: a big state's buffer then serves the next one."""
        view = self.view_of(body)
        try:
            first, second = self.choose_step(view)
            step = (int(first), int(second))
        except BrokenPipeError:
            raise  # an offer or a note found the pipe gone: the match is over
        except Exception as e:  # costs only its own step, as in the agent
            text = ("%s: %s" % (type(e).__name__, e)).replace("\n", " ")
            sys.stderr.write("choose_step raised on state %d: %s\n" % (view.index, text))
            sys.stderr.flush()
            return
        self.output.answer(ANSWER, view._request, step)
        self.expected = view.deadline


def run(choose_step):
    """Plays choose_step through the pipe until the match ends.

    Standard output is the pipe's: from here on print() goes to standard error.
    """
    sys.stdout.flush()
    pipe_out = os.dup(1)
    os.dup2(2, 1)
    try:
        _Player(choose_step, 0, pipe_out).play()
    except (EOFError, BrokenPipeError):
        sys.exit(0)  # the match is over
    except PipeError as e:
        sys.stderr.write("step_pipe: %s\n" % e)
        sys.exit(2)
