"""Long recordings for the reader's benchmarks, as bench/report_page.py
writes them (every step with its timeline, a late burst now and then):

    long_recording.py FILE STATES [TRIPLES]

STATES states of 0..20 triples each (the default), or of exactly TRIPLES
triples each. A million states of 0..20 triples make some 660 MB.
"""
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report_page import compact, few_triples, write_recording  # noqa: E402


def exactly(count):
    """Triples of `count` each, from a few blocks made once: a state of
    200 000 triples made number by number would take the generator seconds."""
    r = random.Random(3)
    blocks = [compact([[r.randint(-100000, 100000) for _ in range(3)] for _ in range(count)])
              for _ in range(3)]
    return lambda _, i: (blocks[i % len(blocks)], count)


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    path, states = Path(sys.argv[1]), int(sys.argv[2])
    triples_of = exactly(int(sys.argv[3])) if len(sys.argv) == 4 else few_triples
    write_recording(path, states, triples_of)
    print("%s: %d states, %.1f MB" % (path, states, path.stat().st_size / 1e6))


if __name__ == "__main__":
    main()
