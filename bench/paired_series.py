"""The paired series benchmark, in one run: 1000 seeds of 200 states by
default, both agents' recordings of each seed (B 1 ms slower and a point
better on most seeds) with each match's outcome beside its recording, and
match-series pairs making the series' total over the seeds, the sequential
test and the series page from them. Run three times, interleaved with its
yardstick (cat of every recording, the bytes' floor), with the machine's
load beside the figures; then the page opened in Chromium, when there is
one.

Prints the figures; passes or fails nothing.

    paired_series.py MATCH_SERIES [SEEDS] [STATES]
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report_page import compact, mb, opening, run_measured  # noqa: E402

ROUNDS = 3


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def recording(r, states, slower_ms):
    lines = [compact(line) for line in opening(random.Random(1))]
    for i in range(states):
        ms = 1 + 45.0 * i
        lines.append(compact({"ms": round(ms, 3), "from": "server", "type": "state", "index": i,
                              "status": 1, "extra": i, "primary_record": [0, 1, 2, 3, 4],
                              "secondary_records": [[i % 7] * 5] * 3, "pairs": [[1, 2]] * 4,
                              "count": 1, "triples": [[i, 2, 3]], "bytes": 136}))
        decision = 5 + (i * 7919 % 1000) / 100 + slower_ms
        lines.append(compact({"ms": round(ms + 40.2, 3), "from": "agent", "type": "step", "index": i,
                              "step": [i % 5, 0], "decision_ms": round(decision, 3), "late": False,
                              "sent": "return", "state_ms": ms, "returned_ms": round(ms + decision, 3),
                              "deadline_ms": round(ms + 40.05, 3)}))
    return "\n".join(lines) + "\n"


def write_series(directory, seeds, states):
    r = random.Random(35)
    a_text, b_text = recording(r, states, 0), recording(r, states, 1)
    for seed in range(seeds):
        a_score = r.randint(100, 200)
        b_score = a_score + (1 if r.random() < 0.7 else -1)
        for suffix, text, score in (("", a_text, a_score), ("-other", b_text, b_score)):
            path = directory / ("seed-%d%s.jsonl" % (seed, suffix))
            path.write_text(text)
            (directory / ("seed-%d%s.outcome.json" % (seed, suffix))).write_text(
                json.dumps({"state": "scored", "score": score}))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    match_series = sys.argv[1]
    seeds = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    states = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    with tempfile.TemporaryDirectory() as name:
        directory = Path(name)
        write_series(directory, seeds, states)
        size = sum(p.stat().st_size for p in directory.glob("*.jsonl"))
        print("a paired series of %d seeds of %d states: %d recordings, %.1f MB"
              % (seeds, states, 2 * seeds, size / 1e6))
        print("machine load before: %s (1, 5, 15 min) on %d cores, shared with other work"
              % (load(), os.cpu_count()))
        page = directory / "series.html"
        commands = {
            "total, test and page": [match_series, "pairs", "--recordings", str(directory), "--seed",
                                     "0", "--matches", str(seeds), "--sequential", "outcome",
                                     "--margin", "0.5", "--report", str(page)],
            "yardstick: cat of every recording": ["sh", "-c", "cat \"$0\"/*.jsonl >/dev/null",
                                                  str(directory)],
        }
        figures = {label: [] for label in commands}
        for _ in range(ROUNDS):
            for label, command in commands.items():
                figures[label].append(run_measured(command, (0, 3, 4)))
                print("    (load %s)" % load())
        for label, runs in figures.items():
            seconds = sorted(s for s, _ in runs)
            peaks = [m for _, m in runs if m is not None]
            print("  %-36s %.2f s (median of %d; %.2f to %.2f), peak memory %s" % (
                label, seconds[len(seconds) // 2], ROUNDS, seconds[0], seconds[-1],
                mb(max(peaks)) if peaks else mb(None)))
        print("  target: the total, the test and the page of 1000 seeds of 200 states in 10 s and 200 MB")
        print("  page   %.1f MB" % (page.stat().st_size / 1e6))
        result = subprocess.run(commands["total, test and page"], stdout=subprocess.PIPE, text=True)
        print("  " + result.stdout.strip().splitlines()[-2])
        try:
            sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "report"))
            from browser import Browser
            with Browser() as b:
                began = time.monotonic()
                b.open(page)
                drawn = b.evaluate("document.body.dataset.drawn")
                print("  page opened and drawn in Chromium in %.2f s (%s; target 3 s)"
                      % (time.monotonic() - began, "drawn" if drawn == "true" else "not drawn"))
        except Exception as e:  # no Chromium here: the rest still stands
            print("  page not opened in Chromium: %s" % e)
        print("machine load after: %s" % load())


if __name__ == "__main__":
    main()
