"""Replay memory benchmark, in one run on synthetic recordings of small
states (0..20 triples each, every step's timeline and a late burst now and
then, as bench/report_page.py writes them):

for each size of match (100 000 states by default, and a million with
--million), the peak memory of the replay alone, with --report and with
--json, beside match-report's for the same recording (the yardstick: a
program that holds what the page needs and plays nothing), with the
machine's load before and after each run.

Prints the figures; passes or fails nothing.

    replay_memory.py MATCH_REPORT REPLAY [--million] [STATES ...]
"""
import os
import sys
import tempfile
from pathlib import Path

from report_page import few_triples, mb, run_measured, write_recording


def load():
    return "load %.1f %.1f %.1f" % os.getloadavg()


def measure(name, command):
    before = load()
    seconds, peak = run_measured(command)
    print("  %-18s peak memory %-8s %6.1f s   (%s; after: %s)"
          % (name, mb(peak), seconds, before, load()))


def one_size(match_report, replay, states, directory):
    transcript = directory / ("states_%d.jsonl" % states)
    write_recording(transcript, states, few_triples)
    print("a recording of %d states of 0..20 triples (%.0f MB), on %d cores shared with other work"
          % (states, transcript.stat().st_size / 1e6, os.cpu_count()))
    page, figures = directory / "page.html", directory / "figures.json"
    # Interleaved, so that each figure meets the same machine as its yardstick.
    measure("match-report", [match_report, str(transcript), "-o", str(page)])
    measure("replay", [replay, str(transcript)])
    measure("match-report", [match_report, str(transcript), "-o", str(page)])
    measure("replay --report", [replay, str(transcript), "--report", str(page)])
    measure("replay --json", [replay, str(transcript), "--json", str(figures)])
    transcript.unlink()


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    match_report, replay = sys.argv[1], sys.argv[2]
    words = sys.argv[3:]
    sizes = [int(w) for w in words if w != "--million"] or [100000]
    if "--million" in words:
        sizes.append(1000000)
    with tempfile.TemporaryDirectory() as directory:
        for states in sizes:
            one_size(match_report, replay, states, Path(directory))


if __name__ == "__main__":
    main()
