"""Report-page benchmark: a long match (10 000 steps by default) as a
recording, turned into a page by match-report and loaded in headless
Chromium. Prints the page's size and how long each part takes; passes or
fails nothing.

    report_page.py MATCH_REPORT [STEPS]
"""
import json
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "report"))
from browser import Browser  # noqa: E402

DEADLINE_MS = 40


def recording(steps, path):
    """A recording with the sparring server's kind of content and a player
    that is slow now and then, in bursts."""
    r = random.Random(1)
    between = r.randint
    grid = lambda rows, columns: [[between(0, 9) for _ in range(columns)] for _ in range(rows)]
    lines = [{"type": "match", "format": 1, "source": "recorder", "player": "agent",
              "started": "2026-12-18T17:00:00Z"},
             {"ms": 0.02, "from": "agent", "type": "greeting", "value": 2},
             {"ms": 0.2, "from": "server", "type": "grids", "status": 1, "extra": 0,
              "grid_a": grid(16, 17), "grid_b": grid(17, 16), "bytes": 2184},
             {"ms": 0.7, "from": "agent", "type": "acknowledgement", "value": 1}]
    ms = 1.0
    for i in range(steps):
        triples = [[between(-1000, 1000) for _ in range(3)] for _ in range(between(0, 20))]
        lines.append({"ms": round(ms, 3), "from": "server", "type": "state", "index": i, "status": 1,
                      "extra": between(0, 1000), "primary_record": [between(-3, 12) for _ in range(5)],
                      "secondary_records": [[between(-100, 100) for _ in range(5)] for _ in range(3)],
                      "pairs": [[between(0, 20) for _ in range(2)] for _ in range(4)],
                      "count": len(triples), "triples": triples, "bytes": 124 + 12 * len(triples)})
        slow = (i // 500) % 4 == 3
        decision = r.uniform(20, 48) if slow else r.uniform(0.05, 8)
        late = decision > DEADLINE_MS
        step = {"ms": round(ms + DEADLINE_MS + r.uniform(0.1, 0.4), 3), "from": "agent", "type": "step",
                "index": i, "step": [4, 0] if late else [between(0, 4), 0], "late": late}
        if not late or r.random() < 0.5:
            step["decision_ms"] = round(decision, 3)
        lines.append(step)
        ms += DEADLINE_MS + 1.5
    lines.append({"ms": round(ms, 3), "from": "server", "type": "end", "status": 0, "extra": 0})
    Path(path).write_text("".join(json.dumps(line, separators=(",", ":")) + "\n" for line in lines))


def timed(b, expression):
    return b.evaluate("(() => { const t = performance.now(); %s; return performance.now() - t; })()"
                      % expression)


def main():
    match_report, steps = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    with tempfile.TemporaryDirectory() as directory:
        transcript, page = Path(directory) / "long.jsonl", Path(directory) / "long.html"
        recording(steps, transcript)
        start = time.monotonic()
        subprocess.run([match_report, str(transcript), "-o", str(page)], check=True)
        written_s = time.monotonic() - start
        sizes = transcript.stat().st_size / 1e6, page.stat().st_size / 1e6
        with Browser() as b:
            b.open(page)
            load_ms = b.evaluate("performance.getEntriesByType('navigation')[0].loadEventEnd")
            marks = b.evaluate("document.querySelectorAll('#timeline [data-index]').length")
            zoom_ms = timed(b, "document.getElementById('whole').click()")
            next_ms = timed(b, "document.getElementById('next').click()")
            errors = len(b.errors)
    print("report page for a recording of %d steps (0..20 triples a state)" % steps)
    print("  transcript        %.2f MB" % sizes[0])
    print("  page              %.2f MB" % sizes[1])
    print("  match-report      %.0f ms" % (written_s * 1000))
    print("  page loaded       %.0f ms (navigation to the end of the load event)" % load_ms)
    print("  timeline marks    %d" % marks)
    print("  redraw on zoom    %.0f ms (back to the whole match)" % zoom_ms)
    print("  next step         %.1f ms" % next_ms)
    print("  script errors     %d" % errors)


if __name__ == "__main__":
    main()
