# The Python kit reads a big state into a buffer that the next big state
# reuses only once no view holds it: a view a player keeps stays as it came,
# and the states after it read whole.
#   kit_kept_view_test.py
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "kits", "python"))
import step_pipe  # noqa: E402
from expectations import check, exit_status  # noqa: E402

TRIPLES = 30000  # 360 000 bytes of triples: a big state, more than one read


def state_message(request, fill):
    """A STATE message of TRIPLES triples, every value `fill`, request `request`."""
    body = (request.to_bytes(8, "little") + bytes(8) + bytes(8) + bytes(4) + bytes(112)
            + TRIPLES.to_bytes(4, "little") + fill.to_bytes(4, "little") * (3 * TRIPLES))
    return (3).to_bytes(4, "little") + len(body).to_bytes(4, "little") + body


read_end, write_end = os.pipe()
messages = [state_message(1, 0x11111111), state_message(2, 0x22222222),
            state_message(3, 0x33333333), state_message(4, 0x44444444)]
def write_all():
    for m in messages:
        view = memoryview(m)
        while view:
            view = view[os.write(write_end, view):]


writer = threading.Thread(target=write_all)
writer.start()
player = step_pipe._Player(lambda view: (0, 0), read_end, write_end)


def view_of_next():
    kind, body = player.input.message()
    return player.view_of(body)


kept = view_of_next()
second = view_of_next()
check("a kept view's triples after the next big state", {0x11111111}, set(kept.triples))
check("the next big state, read beside a kept view", ({0x22222222}, 2),
      (set(second.triples), second._request))
del second
third = view_of_next()
check("a big state read once no view holds the last", ({0x33333333}, 3),
      (set(third.triples), third._request))
del third
fourth = view_of_next()
check("the one after it", ({0x44444444}, 4), (set(fourth.triples), fourth._request))
check("the kept view, at the end", ({0x11111111}, 1), (set(kept.triples), kept._request))
writer.join()
sys.exit(exit_status())
