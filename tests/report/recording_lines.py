"""The lines the page tests make their recordings of: the opening (the
match, the greeting, the grids and their acknowledgement) and a plain state
with its digest, as the recorder writes them."""


def zeros(rows, columns):
    return [[0] * columns for _ in range(rows)]


def opening(player="test", started="2026-12-19T08:00:00Z"):
    return [{"type": "match", "format": 1, "source": "recorder", "player": player,
             "started": started},
            {"ms": 0.05, "from": "agent", "type": "greeting", "value": 2},
            {"ms": 0.2, "from": "server", "type": "grids", "status": 1, "extra": 0,
             "grid_a": zeros(16, 17), "grid_b": zeros(17, 16), "bytes": 2184},
            {"ms": 0.7, "from": "agent", "type": "acknowledgement", "value": 1}]


def state_line(i, at):
    return {"ms": at, "from": "server", "type": "state", "index": i, "status": 1, "extra": i,
            "primary_record": [0, 0, 0, 0, 0], "secondary_records": zeros(3, 5),
            "pairs": zeros(4, 2), "count": 0, "triples": [], "bytes": 124,
            "digest": "%016x" % (0xabc0 + i)}
