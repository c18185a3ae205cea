"""Report-page benchmark, in one run on synthetic recordings:

- a long match (100 000 steps by default) turned into a page by
  match-report and loaded in headless Chromium: the page's size, when its
  script is done and its marks drawn, and how long zooming takes;
- a match of large states (100 states of 200 000 triples by default): the
  page's size, and the peak memory of match-report and of the replay
  (alone, and writing its page).

Prints the figures; passes or fails nothing.

    report_page.py MATCH_REPORT REPLAY [STEPS [STATES TRIPLES]]
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "report"))
from browser import Browser  # noqa: E402

DEADLINE_MS = 40


def compact(value):
    return json.dumps(value, separators=(",", ":"))


def opening(r):
    """The lines before the first state: the match, the greeting, the grids."""
    grid = lambda rows, columns: [[r.randint(0, 9) for _ in range(columns)] for _ in range(rows)]
    return [{"type": "match", "format": 1, "source": "recorder", "player": "agent",
             "started": "2026-12-18T17:00:00Z"},
            {"ms": 0.02, "from": "agent", "type": "greeting", "value": 2},
            {"ms": 0.2, "from": "server", "type": "grids", "status": 1, "extra": 0,
             "grid_a": grid(16, 17), "grid_b": grid(17, 16), "bytes": 2184},
            {"ms": 0.7, "from": "agent", "type": "acknowledgement", "value": 1}]


def state_line(r, i, ms, triples_text, count):
    """A state line with its triples given as JSON text, since large states
    are made of a few blocks of text rather than of numbers one by one."""
    between = r.randint
    head = {"ms": round(ms, 3), "from": "server", "type": "state", "index": i, "status": 1,
            "extra": between(0, 1000), "primary_record": [between(-3, 12) for _ in range(5)],
            "secondary_records": [[between(-100, 100) for _ in range(5)] for _ in range(3)],
            "pairs": [[between(0, 20) for _ in range(2)] for _ in range(4)], "count": count}
    return compact(head)[:-1] + ',"triples":' + triples_text + ',"bytes":%d}' % (124 + 12 * count)


def step_line(r, i, ms, slow):
    decision = r.uniform(20, 48) if slow else r.uniform(0.05, 8)
    late = decision > DEADLINE_MS
    step = {"ms": round(ms + DEADLINE_MS + r.uniform(0.1, 0.4), 3), "from": "agent", "type": "step",
            "index": i, "step": [4, 0] if late else [r.randint(0, 4), 0], "late": late}
    if not late or r.random() < 0.5:
        step["decision_ms"] = round(decision, 3)
    step.update(timeline(r, ms, step["ms"], decision))
    if late:
        step["cause"] = "overran" if r.random() < 0.7 else "off_cpu"
    return compact(step)


def timeline(r, state_ms, step_ms, decision):
    """A step's times as a recording gives them, every one of them: the
    page's rows are at their longest."""
    worker = state_ms + r.uniform(0.04, 0.09)
    began = worker + r.uniform(0.005, 0.02)
    deadline = worker + DEADLINE_MS
    times = {"state_ms": state_ms, "worker_ms": worker, "began_ms": began,
             "returned_ms": began + decision, "cpu_ms": decision * r.uniform(0.5, 1),
             "deadline_ms": deadline, "looked_ms": step_ms - r.uniform(0.005, 0.02),
             "sent_ms": step_ms + r.uniform(0.01, 0.03)}
    return {name: round(v, 3) for name, v in times.items()}


def write_recording(path, states, triples_of):
    """A recording of `states` states, state i with the triples
    triples_of(r, i) gives (as text, and their count), and a player that is
    slow now and then, in bursts."""
    r = random.Random(1)
    ms = 1.0
    with open(path, "w") as out:
        for line in opening(r):
            out.write(compact(line) + "\n")
        for i in range(states):
            text, count = triples_of(r, i)
            out.write(state_line(r, i, ms, text, count) + "\n")
            out.write(step_line(r, i, ms, (i // 500) % 4 == 3) + "\n")
            ms += DEADLINE_MS + 1.5
        out.write(compact({"ms": round(ms, 3), "from": "server", "type": "end", "status": 0,
                           "extra": 0}) + "\n")


def few_triples(r, i):
    triples = [[r.randint(-1000, 1000) for _ in range(3)] for _ in range(r.randint(0, 20))]
    return compact(triples), len(triples)


def many_triples(count):
    r = random.Random(2)
    blocks = [compact([[r.randint(-1000, 1000) for _ in range(3)] for _ in range(count)])
              for _ in range(4)]
    return lambda _, i: (blocks[i % len(blocks)], count)


GNU_TIME = "/usr/bin/time"


def run_measured(command, statuses=(0, 1)):
    """Runs `command` (its output thrown away); its time in seconds and its
    peak memory in MB (None without GNU time). The peak is taken by GNU time,
    a small process of its own: a child of this script would count the
    script's own memory too, which it inherits until its exec."""
    with tempfile.NamedTemporaryFile("r") as figures:
        measured = os.access(GNU_TIME, os.X_OK)
        prefix = [GNU_TIME, "-f", "%e %M", "-o", figures.name] if measured else []
        start = time.monotonic()
        status = subprocess.run(prefix + command, stdout=subprocess.DEVNULL).returncode
        seconds = time.monotonic() - start
        if status not in statuses:
            raise SystemExit("%s exited with %d" % (command[0], status))
        return seconds, int(figures.read().split()[-1]) / 1024 if measured else None


def mb(value):
    return "%.0f MB" % value if value is not None else "not measured (no GNU time)"


def evaluate_later(b, expression):
    answer = b.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                         "returnByValue": True})
    return answer["result"].get("value")


def timed(b, expression):
    # the time to the next frame after the change, so that drawing counts
    return evaluate_later(b, "(() => { const t = performance.now(); %s; return new Promise(done =>"
                             " requestAnimationFrame(() => done(performance.now() - t))); })()"
                          % expression)


def long_match(match_report, steps, directory):
    transcript, page = directory / "long.jsonl", directory / "long.html"
    write_recording(transcript, steps, few_triples)
    written_s, report_mb = run_measured([match_report, str(transcript), "-o", str(page)])
    with Browser() as b:
        b.open(page)
        load_ms = b.evaluate("performance.getEntriesByType('navigation')[0].loadEventEnd")
        # the first frame after the load event: the script is done and the marks drawn
        drawn_ms = evaluate_later(b, "new Promise(done => requestAnimationFrame(() =>"
                                     " requestAnimationFrame(() => done(performance.now()))))")
        marks = b.evaluate("document.querySelectorAll('#timeline [data-index]').length")
        zoom_ms = timed(b, "document.getElementById('whole').click()")
        next_ms = timed(b, "document.getElementById('next').click()")
        errors = len(b.errors)
    print("report page for a recording of %d steps (0..20 triples a state)" % steps)
    print("  transcript         %.2f MB" % (transcript.stat().st_size / 1e6))
    print("  page               %.2f MB (target: 40 MB at most for 100 000 steps)"
          % (page.stat().st_size / 1e6))
    print("  match-report       %.0f ms, peak memory %s" % (written_s * 1000, mb(report_mb)))
    print("  page loaded        %.0f ms (navigation to the end of the load event)" % load_ms)
    print("  interactive        %.0f ms (script done and marks drawn; target: 3 s at most)" % drawn_ms)
    print("  marks with hooks   %d (#timeline [data-index])" % marks)
    print("  redraw on zoom     %.0f ms (back to the whole match)" % zoom_ms)
    print("  next step          %.1f ms" % next_ms)
    print("  script errors      %d" % errors)


def large_states(match_report, replay, states, triples, directory):
    transcript, page = directory / "large.jsonl", directory / "large.html"
    write_recording(transcript, states, many_triples(triples))
    written_s, report_mb = run_measured([match_report, str(transcript), "-o", str(page)])
    replay_s, replay_mb = run_measured([replay, str(transcript)])
    replayed = directory / "replayed.html"
    paged_s, paged_mb = run_measured([replay, str(transcript), "--report", str(replayed)])
    print("a recording of %d states of %d triples each" % (states, triples))
    print("  transcript         %.2f MB" % (transcript.stat().st_size / 1e6))
    print("  page               %.2f MB (target: 5 MB at most)" % (page.stat().st_size / 1e6))
    print("  match-report       %.1f s, peak memory %s" % (written_s, mb(report_mb)))
    print("  replay             %.1f s, peak memory %s (target: 200 MB at most)"
          % (replay_s, mb(replay_mb)))
    print("  replay --report    %.1f s, peak memory %s, page %.2f MB"
          % (paged_s, mb(paged_mb), replayed.stat().st_size / 1e6))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    match_report, replay = sys.argv[1], sys.argv[2]
    numbers = [int(a) for a in sys.argv[3:]]
    steps = numbers[0] if numbers else 100000
    states, triples = numbers[1:3] if len(numbers) >= 3 else (100, 200000)
    with tempfile.TemporaryDirectory() as directory:
        long_match(match_report, steps, Path(directory))
        large_states(match_report, replay, states, triples, Path(directory))


if __name__ == "__main__":
    main()
