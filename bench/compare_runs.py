"""match-compare benchmark, in one run on synthetic runs of a long match:
two recordings of 100 000 states by default (every step with its timeline,
offers and a note; B another step on one state in 20 and 2 ms slower), and
B's replay --json of the same states. Each comparison is run three times,
interleaved with its yardstick, match-report on recording A (the kit's
reader of the same file, making its page), with the machine's load beside
the figures: the machine may be shared.

Prints the figures; passes or fails nothing.

    compare_runs.py MATCH_COMPARE MATCH_REPORT [STATES]
"""
import json
import os
import random
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report_page import mb, opening, run_measured  # noqa: E402

ROUNDS = 3


def compact(value):
    return json.dumps(value, separators=(",", ":"))


def state_line(r, i, ms):
    between = r.randint
    return {"ms": round(ms, 3), "from": "server", "type": "state", "index": i, "status": 1,
            "extra": between(0, 1000), "primary_record": [between(-3, 12) for _ in range(5)],
            "secondary_records": [[between(-100, 100) for _ in range(5)] for _ in range(3)],
            "pairs": [[between(0, 20) for _ in range(2)] for _ in range(4)], "count": 2,
            "triples": [[between(-999, 999) for _ in range(3)] for _ in range(2)], "bytes": 148,
            "digest": "%016x" % r.getrandbits(64)}


def step_line(i, ms, step, decision):
    late = decision > 40
    at = round(ms, 3)
    line = {"ms": round(at + 40.2, 3), "from": "agent", "type": "step", "index": i,
            "step": [4, 0] if late else step, "decision_ms": round(decision, 3), "late": late,
            "sent": "default" if late else "return", "state_ms": at,
            "worker_ms": round(at + 0.05, 3), "began_ms": round(at + 0.06, 3),
            "returned_ms": round(at + 0.06 + decision, 3), "cpu_ms": round(decision * 0.97, 3),
            "deadline_ms": round(at + 40.05, 3), "looked_ms": round(at + 40.06, 3),
            "sent_ms": round(at + 40.2, 3), "offers": 3, "notes": {"depth": 4 + i % 5}}
    if late:
        line["cause"] = "overran"
    return line


def write_runs(directory, states):
    """Recordings A and B of the same states, and B's replay --json."""
    r = random.Random(24)
    a_lines, b_lines = opening(r), opening(r)
    replay_states, per_state = [], []
    for i in range(states):
        ms = 1 + 45.0 * i
        state = state_line(r, i, ms)
        a_step = [r.randint(0, 4), r.randint(0, 1)]
        b_step = [(a_step[0] + 1) % 5, a_step[1]] if i % 20 == 0 else a_step
        a_ms = r.uniform(20, 38)
        b_ms = a_ms + 2
        a_lines += [state, step_line(i, ms, a_step, a_ms)]
        b_lines += [state, step_line(i, ms, b_step, b_ms)]
        replay_states.append({"index": i, "decision_ms": round(b_ms, 3), "runs": [round(b_ms, 3)],
                              "step": b_step, "recorded_step": a_step, "over_warn": b_ms > 30,
                              "over_deadline": b_ms > 40, "out_of_range": False,
                              "sent_step": b_step, "digest": state["digest"]})
        per_state.append({"index": i, "sent": "return", "offers": 3, "notes": {"depth": 4 + i % 5}})
    paths = {name: directory / name for name in ("a.jsonl", "b.jsonl", "b.json")}
    paths["a.jsonl"].write_text("".join(compact(line) + "\n" for line in a_lines))
    paths["b.jsonl"].write_text("".join(compact(line) + "\n" for line in b_lines))
    paths["b.json"].write_text(compact({"transcript": "a.jsonl", "repeat": 1, "warn_ms": 30,
                                        "deadline_ms": 40, "states": replay_states,
                                        "per_state": per_state}) + "\n")
    return paths


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    match_compare, match_report = sys.argv[1], sys.argv[2]
    states = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    with tempfile.TemporaryDirectory() as name:
        directory = Path(name)
        paths = write_runs(directory, states)
        print("two runs of %d states: recording A %.1f MB, B %.1f MB, B's replay --json %.1f MB"
              % (states, paths["a.jsonl"].stat().st_size / 1e6,
                 paths["b.jsonl"].stat().st_size / 1e6, paths["b.json"].stat().st_size / 1e6))
        print("machine load before: %s (1, 5, 15 min) on %d cores, shared with other work"
              % (load(), os.cpu_count()))
        page, report = directory / "compare.html", directory / "report.html"
        commands = {
            "recording A, recording B": [match_compare, str(paths["a.jsonl"]), str(paths["b.jsonl"])],
            "recording A, replay --json B": [match_compare, str(paths["a.jsonl"]), str(paths["b.json"])],
            "the same, with --report": [match_compare, str(paths["a.jsonl"]), str(paths["b.json"]),
                                        "--report", str(page)],
            "yardstick: match-report A": [match_report, str(paths["a.jsonl"]), "-o", str(report)],
        }
        figures = {label: [] for label in commands}
        for _ in range(ROUNDS):
            for label, command in commands.items():
                figures[label].append(run_measured(command))
        for label, runs in figures.items():
            seconds = sorted(s for s, _ in runs)
            peaks = [m for _, m in runs if m is not None]
            print("  %-30s %.2f s (median of %d; %.2f to %.2f), peak memory %s" % (
                label, seconds[len(seconds) // 2], ROUNDS, seconds[0], seconds[-1],
                mb(max(peaks)) if peaks else mb(None)))
        print("  target: two runs of 100 000 states compared in at most 3 s and 100 MB")
        print("  page   %.1f MB" % (page.stat().st_size / 1e6))
        print("machine load after: %s" % load())


if __name__ == "__main__":
    main()
