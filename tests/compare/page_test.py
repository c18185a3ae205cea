"""match-compare's page as people see it: written from two recordings (and
a baseline) made here, loaded in a real headless Chromium, looked at and
clicked.

    page_test.py MATCH_COMPARE [unittest options]
"""
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "report"))
from browser import Browser  # noqa: E402
from recording_lines import opening, state_line  # noqa: E402

MATCH_COMPARE = None  # set from the command line
STATES = 30
# A and B differ on these states; the baseline C differs from A on 7 and 21,
# so that the differences there are noise and the others stable.
DIFFERING, UNSTABLE = [3, 7, 12, 21, 29], [7, 21]
# A was late on these, B on these.
A_LATE, B_LATE = [5], [12, 18]


def recording(steps, late=()):
    """A recording of STATES states whose steps are `steps(i)`, late where
    `late` says, each with its timeline."""
    lines = opening()
    for i in range(STATES):
        at = 1 + 50.0 * i
        lines.append(state_line(i, at))
        is_late = i in late
        decision = 45.0 if is_late else 2.0 + i / 10
        lines.append({"ms": round(at + 40.2, 3), "from": "agent", "type": "step", "index": i,
                      "step": [4, 0] if is_late else steps(i), "decision_ms": decision,
                      "late": is_late, "sent": "default" if is_late else "return",
                      "state_ms": at, "worker_ms": at + 0.05, "began_ms": at + 0.06,
                      "returned_ms": round(at + 0.06 + decision, 3), "cpu_ms": decision,
                      "deadline_ms": at + 40.05, "looked_ms": at + 40.06, "sent_ms": at + 40.2,
                      "offers": 0, "notes": {"depth": 3 + i % 4},
                      **({"cause": "overran"} if is_late else {})})
    return "".join(json.dumps(line, separators=(",", ":")) + "\n" for line in lines)


def a_step(i):
    return [1, 0]


def b_step(i):
    return [2, 1] if i in DIFFERING else [1, 0]


def c_step(i):
    return [3, 0] if i in UNSTABLE else [1, 0]


class ComparePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        d = Path(cls.directory.name)
        # B's late steps are among the differing states only where it sent
        # the default in place of (1, 0): state 12 differs anyway, state 18
        # differs by its late default.
        runs = {"a.jsonl": recording(a_step, A_LATE), "b.jsonl": recording(b_step, B_LATE),
                "c.jsonl": recording(c_step)}
        for name, text in runs.items():
            (d / name).write_text(text)
        cls.page = d / "compare.html"
        cls.compared = subprocess.run(
            [MATCH_COMPARE, str(d / "a.jsonl"), str(d / "b.jsonl"), "--baseline", str(d / "c.jsonl"),
             "--report", str(cls.page), "--json", str(d / "compare.json")],
            stdout=subprocess.PIPE, text=True)
        cls.json = json.loads((d / "compare.json").read_text())
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.directory.cleanup()

    def open(self):
        self.browser.errors.clear()
        self.browser.open(self.page)
        return self.browser

    def marks(self, b):
        return b.evaluate("""Array.from(document.querySelectorAll('.differs'),
            m => [+m.dataset.index, m.dataset.stable])""")

    def test_marks_exactly_the_differing_states_stable_and_unstable_apart(self):
        self.assertEqual(self.compared.returncode, 0, self.compared.stdout)
        b = self.open()
        self.assertEqual(b.errors, [])
        # every late default of A or B (4, 0) differs from the other's (1, 0)
        # too; where A was late and the baseline was not, A's player gave two
        # steps: that state is unstable as well
        expected = sorted(set(DIFFERING) | set(A_LATE) | set(B_LATE))
        unstable = set(UNSTABLE) | set(A_LATE)
        self.assertEqual([d["index"] for d in self.json["differing_states"]], expected)
        self.assertEqual(self.json["unstable"], sorted(unstable))
        self.assertEqual(self.marks(b), [[i, "false" if i in unstable else "true"] for i in expected])

    def test_a_click_on_a_mark_shows_both_steps_timelines_and_notes(self):
        b = self.open()
        b.click_element('.differs[data-index="12"]')
        self.assertEqual(b.evaluate("document.getElementById('inspector').dataset.index"), "12")
        fields = b.evaluate("""Array.from(document.querySelectorAll('#inspector [data-run]'),
            run => [run.dataset.run, Object.fromEntries(Array.from(run.querySelectorAll('[data-field]'),
            f => [f.dataset.field, f.innerText]))])""")
        a, bb = dict(fields)["a"], dict(fields)["b"]
        self.assertEqual(a["step"], "(1, 0)")
        self.assertEqual(bb["step"], "(4, 0)")
        self.assertEqual(bb["late"], "yes (overran)")
        self.assertEqual(a["late"], "no")
        self.assertEqual(a["notes"], "depth 3")
        self.assertIn("returned +3.260 ms", a["timeline"])
        self.assertIn("returned +45.060 ms", bb["timeline"])
        self.assertEqual(b.errors, [])

    def test_lists_both_runs_late_steps_and_a_row_inspects_its_state(self):
        b = self.open()
        rows = lambda run: b.evaluate("Array.from(document.querySelectorAll('#late-%s tbody tr'),"
                                      " r => +r.dataset.index)" % run)
        self.assertEqual(rows("a"), A_LATE)
        self.assertEqual(rows("b"), B_LATE)
        b.click_element('#late-b tbody tr[data-index="18"]')
        self.assertEqual(b.evaluate("document.getElementById('inspector').dataset.index"), "18")
        b.press("ArrowRight")
        self.assertEqual(b.evaluate("document.getElementById('inspector').dataset.index"), "21")


# A comparison of a million states: two replays' --json written here, B
# other than A on every 50 000th state from 7, A over the deadline on every
# 100 000th from 3 (where its default differs from B's step too).
LONG_STATES = 1_000_000
LONG_DIFFERING = list(range(7, LONG_STATES, 50_000))
LONG_LATE = list(range(3, LONG_STATES, 100_000))


def long_replay(path, differs):
    with open(path, "w") as out:
        out.write('{"transcript":"long.jsonl","states":[')
        for i in range(LONG_STATES):
            step = "[2,1]" if differs and i % 50_000 == 7 else "[1,0]"
            late = ',"over_deadline":true' if not differs and i % 100_000 == 3 else ""
            out.write('%s{"index":%d,"step":%s,"decision_ms":%d.%03d%s}'
                      % ("," if i else "", i, step, 1 + i % 4, i % 1000, late))
        out.write("]}\n")


class LongComparison(unittest.TestCase):
    """Past the page's bound: the states that matter kept, the rest drawn as
    bands, and a page of a few megabytes that opens."""

    def test_a_million_states_keep_those_that_matter_and_draw_the_rest_as_bands(self):
        with tempfile.TemporaryDirectory() as directory:
            d = Path(directory)
            long_replay(d / "a.json", False)
            long_replay(d / "b.json", True)
            page = d / "long.html"
            compared = subprocess.run([MATCH_COMPARE, str(d / "a.json"), str(d / "b.json"),
                                       "--report", str(page)], stdout=subprocess.DEVNULL)
            self.assertEqual(compared.returncode, 0)
            self.assertLess(page.stat().st_size, 4_000_000, "the page holds a bounded part")
            with Browser() as b:
                b.open(page)
                self.assertEqual(b.errors, [])
                self.assertEqual(b.evaluate("""Array.from(document.querySelectorAll('.differs'),
                    m => +m.dataset.index)"""), sorted(LONG_DIFFERING + LONG_LATE))
                self.assertEqual(b.evaluate("""Array.from(document.querySelectorAll('#late-a tbody tr'),
                    r => +r.dataset.index)"""), LONG_LATE)
                kept = len(LONG_DIFFERING) + len(LONG_LATE)
                self.assertEqual(b.evaluate("document.getElementById('bound-note').textContent"),
                                 "These runs share 1000000 states, more than the 20000 a page holds "
                                 "in full. It holds %d of them (those that differ, that either run was "
                                 "late on or that have a text note) and draws the other %d as 1000 "
                                 "bands, each a line from the least to the most decision time of its "
                                 "states." % (kept, LONG_STATES - kept))
                # a span of each band for each run: one M per band
                for run in ("a", "b"):
                    d_path = b.evaluate("document.querySelector('.band.run-%s').getAttribute('d')" % run)
                    self.assertEqual(d_path.count("M"), 1000)


if __name__ == "__main__":
    MATCH_COMPARE = sys.argv.pop(1)
    unittest.main()
