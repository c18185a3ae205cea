"""Long recordings at the speed of the disk: the programs that read a
million-state recording, this build against a yardstick build (another
checkout's, e.g. the last one before the quick reader), interleaved so that
both meet the same machine, with the load before and after each run.

- the reader alone (bench/transcript_read: the quick parser and the tree)
  on states of 20 triples and of 200 000 triples;
- agent-replay of STATES states (a million by default), alone and with
  --json, its user and system time apart;
- match-report of it;
- match-compare of two runs of STATES states (the recording and a copy of
  it with another step on one state in 20), with and without --json, and
  against the replay's one-line --json; three runs with --baseline; the
  recording against the replay with its page (--report).

What match-report and match-compare print and write is compared byte for
byte between the builds. Prints the figures; passes or fails nothing.

    long_recordings.py NEW_BUILD OLD_BUILD [STATES]

A build is a build folder of the kit (its agent-replay, programs/...); the
new one's bench/transcript_read is used.
"""
import filecmp
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from long_recording import exactly  # noqa: E402
from report_page import few_triples, write_recording  # noqa: E402


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def measured(command, out):
    """Runs `command`, its standard output into `out`; wall, user and system
    seconds and peak memory (MB), as GNU time measures the program alone."""
    with tempfile.NamedTemporaryFile("r") as figures:
        with open(out, "wb") as stdout:
            status = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", figures.name]
                                    + command, stdout=stdout, stderr=subprocess.DEVNULL).returncode
        if status not in (0, 1):
            raise SystemExit("%s exited with %d" % (" ".join(command), status))
        wall, user, system, peak = figures.read().split()[-4:]
        return float(wall), float(user), float(system), int(peak) / 1024


def row(label, build, figures, before):
    wall, user, system, peak = figures
    print("  %-44s %-4s %7.1f s wall %7.1f user %6.1f system %7.1f MB   (load %s, then %s)"
          % (label, build, wall, user, system, peak, before, load()), flush=True)


def both(label, builds, command_of, directory, outputs=()):
    """The command of each build, old first; then whether what each wrote
    (standard output, and the files named in `outputs`) is the same."""
    written = {}
    for name, build in builds:
        out = directory / ("%s.out" % name)
        before = load()
        command, files = command_of(build, name)
        row(label, name, measured(command, out), before)
        written[name] = [out] + [Path(f) for f in files]
    old, new = written["old"], written["new"]
    same = all(filecmp.cmp(a, b, shallow=False) for a, b in zip(old, new))
    if outputs is not None:
        print("  %-44s      output %s" % ("", "the same, byte for byte" if same else "DIFFERS"))


def other_steps(recording, out):
    """A second run of the same states: another step on one state in 20."""
    step = re.compile(rb'("type":"step","index":(\d+),"step":\[)(\d)')
    with open(recording, "rb") as a, open(out, "wb") as b:
        for line in a:
            m = step.search(line)
            if m and int(m.group(2)) % 20 == 0:
                line = line[:m.start(3)] + str((int(m.group(3)) + 1) % 5).encode() + line[m.end(3):]
            b.write(line)


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    new, old = Path(sys.argv[1]), Path(sys.argv[2])
    states = int(sys.argv[3]) if len(sys.argv) == 4 else 1000000
    builds = [("old", old), ("new", new)]
    replay = lambda b: str(b / "agent-replay")
    report = lambda b: str(b / "programs" / "match-report" / "match-report")
    compare = lambda b: str(b / "programs" / "match-compare" / "match-compare")
    with tempfile.TemporaryDirectory() as name:
        d = Path(name)
        print("on %d cores shared with other work; load %s" % (os.cpu_count(), load()), flush=True)
        t20, t200k = d / "t20.jsonl", d / "t200k.jsonl"
        write_recording(t20, 100000, exactly(20))
        write_recording(t200k, 40, exactly(200000))
        subprocess.run([str(new / "bench" / "transcript_read"), str(t20), str(t200k)], check=True)
        t20.unlink()
        t200k.unlink()

        a = d / "a.jsonl"
        write_recording(a, states, few_triples)
        other_steps(a, d / "b.jsonl")
        print("a recording of %d states of 0..20 triples, every step with its timeline: %.0f MB"
              % (states, a.stat().st_size / 1e6), flush=True)
        both("agent-replay", builds, lambda b, n: ([replay(b), str(a)], []), d, None)
        both("agent-replay --json", builds,
             lambda b, n: ([replay(b), str(a), "--json", str(d / ("replay-%s.json" % n))], []),
             d, None)
        replayed = d / "replay-new.json"
        print("  the replay's --json: one line of %.0f MB" % (replayed.stat().st_size / 1e6))
        both("match-report", builds,
             lambda b, n: ([report(b), str(a), "-o", str(d / ("page-%s.html" % n))],
                           [d / ("page-%s.html" % n)]), d)
        both("match-compare, recording vs recording", builds,
             lambda b, n: ([compare(b), str(a), str(d / "b.jsonl")], []), d)
        both("match-compare, the same with --json", builds,
             lambda b, n: ([compare(b), str(a), str(d / "b.jsonl"), "--json",
                            str(d / ("compare-%s.json" % n))], [d / ("compare-%s.json" % n)]), d)
        both("match-compare, recording vs replay --json", builds,
             lambda b, n: ([compare(b), str(a), str(replayed)], []), d)
        both("match-compare, three runs with --baseline", builds,
             lambda b, n: ([compare(b), str(a), str(d / "b.jsonl"), "--baseline", str(replayed)],
                           []), d)
        both("match-compare, recording vs replay, --report", builds,
             lambda b, n: ([compare(b), str(a), str(replayed), "--report",
                            str(d / ("compare-%s.html" % n))], [d / ("compare-%s.html" % n)]), d)
        print("load after: %s" % load())


if __name__ == "__main__":
    main()
