"""What a player through the pipe costs: the decision time as the recording
shows it (from the worker's start to the answer in the slot), the late
steps, and the server's latency over the 40 ms, for the C++ stock player
(the yardstick), players in Python and JavaScript that answer at once, and
the Python example player, which searches until its documented margin
before the deadline. Every player plays the same seeds through
match-runner --record, interleaved round by round, with 20, 20 000 and
200 000 triples a state; the machine's load is printed before and after.

Prints the figures; passes or fails nothing.

    pipe_latency.py BUILD_DIR [ROUNDS] [STEPS]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SIZES = (20, 20000, 200000)


def load():
    one, five, fifteen = os.getloadavg()
    return "%.2f %.2f %.2f (1, 5, 15 min) on %d cores" % (one, five, fifteen, os.cpu_count())


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def players(build, scratch):
    """The agents to play: the stock C++ one, and the pipe's wrapped players."""
    out = [("C++ stock player", str(build / "agent"))]
    for name, command in (("Python, answers at once", ["python3", str(ROOT / "bench/pipe_players/answer_now.py")]),
                          ("Node.js, answers at once", ["node", str(ROOT / "bench/pipe_players/answer_now.js")]),
                          ("Python example (anytime)", ["python3", str(ROOT / "examples/python/player.py")])):
        path = scratch / name.split(",")[0].split(" ")[0].lower()
        path = Path(str(path) + ("_now" if "once" in name else "_example"))
        subprocess.run([str(build / "step-agent-pipe"), "--wrap", str(path), "--"] + command,
                       check=True, stdout=subprocess.DEVNULL)
        out.append((name, str(path)))
    return out


def one_match(build, agent, seed, steps, triples, scratch):
    """Each step's decision time, the late steps and the server's overshoots."""
    record = scratch / "runs"
    summary = scratch / "summary.json"
    subprocess.run([str(build / "programs/match-runner/match-runner"), "--agent", agent,
                    "--matches", "1", "--seed", str(seed), "--steps", str(steps),
                    "--min-count", str(triples), "--max-count", str(triples),
                    "--record", str(record), "--summary-json", str(summary)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    recording = record / ("seed-%d.jsonl" % seed)
    decisions, late = {}, 0
    with open(recording) as f:
        for text in f:
            if '"from":"agent"' not in text:
                continue
            line = json.loads(text)
            if line.get("type") == "step":
                late += bool(line.get("late"))
                if "returned_ms" in line:
                    decisions[line["index"]] = line["returned_ms"] - line["worker_ms"]
    recording.unlink()
    each = json.load(open(summary))["each"][0]
    return list(decisions.values()), late, each.get("step_overshoot_ms", [])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    steps = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    print("pipe_latency: %d rounds, %d steps a match (%d with 200 000 triples)" % (rounds, steps, steps // 2))
    print("machine load before %s" % load())
    figures = {}
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        agents = players(build, scratch)
        for r in range(rounds):
            for triples in SIZES:
                n = steps // 2 if triples >= 200000 else steps
                for name, agent in agents:
                    d, late, over = one_match(build, agent, 500 + r, n, triples, scratch)
                    f = figures.setdefault((triples, name), [[], 0, []])
                    f[0] += d
                    f[1] += late
                    f[2] += over
    print("machine load after  %s" % load())
    print()
    print("| triples | player | decision median | p99 | late | server over 40 ms median | p99 |")
    print("|---:|---|---:|---:|---:|---:|---:|")
    for (triples, name), (d, late, over) in figures.items():
        print("| %d | %s | %.3f | %.3f | %d of %d | %.3f | %.3f |" % (
            triples, name, statistics.median(d) if d else float("nan"), percentile(d, 99),
            late, len(over), statistics.median(over) if over else float("nan"), percentile(over, 99)))


if __name__ == "__main__":
    main()
