"""The series page as people see it: made by match-series pairs from a
paired series written here (per-seed values set by hand), and by
match-series total from a plain series' summary, loaded in a real headless
Chromium, looked at, sorted and followed; series of 10 000 seeds drawn
whole; and a plain row's page made by match-runner (MATCH_RUNNER_ROW: the
runner against a server of the tests' own, as a JSON list of words).

    page_test.py MATCH_SERIES [unittest options]
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "report"))
from browser import Browser  # noqa: E402

MATCH_SERIES = None  # set from the command line

# Seed, A's score, B's score, A's late steps, B's; seed 104 was not compared.
SEEDS = [(100, 10, 14, 0, 0), (101, 12, 11, 1, 0), (102, 9, 9, 0, 2), (103, 20, 26, 0, 0),
         (104, None, None, 0, 0), (105, 15, 18, 2, 1)]


def pair(seed, a, b, a_late, b_late, pages=True):
    compared = a is not None
    return {"seed": seed, "compared": compared,
            "line": "3 of 20 steps differ" if compared else "not compared: a.jsonl is empty",
            "states": 20 if compared else 0, "differing": seed % 7 if compared else 0,
            "decision_b_less_a": (seed % 5 - 2) / 10 if compared else None,
            "a_decision_p99": 30.0 + seed % 3, "b_decision_p99": 29.0 + seed % 4,
            "a_late": a_late, "b_late": b_late, "a_score": a, "b_score": b,
            "a_page": "seed-%d.html" % seed if pages else "",
            "b_page": "seed-%d-other.html" % seed if pages else ""}


def paired_series(pairs, ratios=None):
    test = None
    if ratios is not None:
        test = {"what": "outcome", "verdict": "decided for B", "margin": 2, "alpha": 0.05,
                "beta": 0.05, "lower": -2.944, "upper": 2.944,
                "seeds": [p["seed"] for p in pairs[:len(ratios)]], "ratios": ratios}
    return {"type": "paired_series", "pairs": pairs, "test": test}


class SeriesPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory(prefix="series-page-")
        d = cls.d = Path(cls.directory.name)
        pairs = [pair(*s) for s in SEEDS]
        (d / "series.json").write_text(json.dumps(paired_series(pairs, [0.4, -0.2, 1.1, 1.9, 3.1])))
        for s in SEEDS:  # each match's page, for the links to lead to
            for name in ("seed-%d.html" % s[0], "seed-%d-other.html" % s[0]):
                (d / name).write_text("<title>%s</title>" % name)
        cls.page = d / "series.html"
        made = subprocess.run([MATCH_SERIES, "pairs", "--report", str(cls.page), str(d / "series.json")],
                              stdout=subprocess.PIPE, text=True)
        assert made.returncode == 0, made.stdout
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.directory.cleanup()

    def open(self, page=None):
        self.browser.errors.clear()
        self.browser.open(page or self.page)
        self.assertEqual(self.browser.evaluate("document.body.dataset.drawn"), "true")
        return self.browser

    def column(self, b, key):
        return b.evaluate("Array.from(document.querySelectorAll('#seed-rows td[data-key=\"%s\"]'),"
                          " (td) => td.textContent)" % key)

    def test_a_row_a_seed_with_its_values_and_links_to_both_matches(self):
        b = self.open()
        self.assertEqual(b.evaluate("Array.from(document.querySelectorAll('#seed-rows tr'),"
                                    " (tr) => tr.dataset.seed)"), [str(s[0]) for s in SEEDS])
        self.assertEqual(self.column(b, "score_gain"), ["4.000", "-1.000", "0.000", "6.000", "", "3.000"])
        self.assertEqual(self.column(b, "b_late"), ["0", "0", "2", "0", "0", "1"])
        self.assertEqual(b.evaluate("document.querySelector('#seed-rows tr[data-seed=\"104\"]').className"),
                         "seed-row not-compared")
        self.assertEqual(b.evaluate("document.querySelector('#seed-rows tr[data-seed=\"101\"]"
                                    " td[data-key=\"score_gain\"]').className"), "worse")
        links = b.evaluate("Array.from(document.querySelectorAll('a.match-link'), (a) => a.href)")
        self.assertEqual(len(links), 2 * len(SEEDS))
        for link in links:  # every link leads to a page beside the series page
            self.assertTrue(link.startswith("file://"), link)
            self.assertTrue(Path(link[len("file://"):]).is_file(), link)
        self.assertEqual(self.browser.errors, [])

    def test_a_click_on_a_head_sorts_by_its_column_and_again_turns_it_round(self):
        b = self.open()
        b.click_element('#seed-head th[data-key="score_gain"]')
        self.assertEqual(self.column(b, "seed"), ["104", "101", "102", "105", "100", "103"])
        b.click_element('#seed-head th[data-key="score_gain"]')
        self.assertEqual(self.column(b, "seed"), ["103", "100", "105", "102", "101", "104"])
        self.assertEqual(b.evaluate("document.querySelector('#seed-head th.sorted-down').dataset.key"),
                         "score_gain")

    def test_the_tests_path_to_its_bounds_and_the_distributions(self):
        b = self.open()
        self.assertEqual(b.evaluate("document.querySelector('#test-path polyline').dataset.seeds"), "5")
        self.assertEqual(b.evaluate("Array.from(document.querySelectorAll('#test-path .bound'),"
                                    " (l) => l.dataset.bound)"), ["upper", "lower"])
        self.assertIn("decided for B after 5 seeds", b.evaluate("document.getElementById('test-legend').textContent"))
        # five outcome differences, one a bar each or several together
        self.assertEqual(b.evaluate("Array.from(document.querySelectorAll('#dist-outcome .bar'),"
                                    " (r) => +r.dataset.count).reduce((x, y) => x + y, 0)"), 5)
        facts = b.evaluate("Array.from(document.querySelectorAll('#facts dt'), (dt) => dt.textContent)")
        self.assertEqual(facts, ["seeds", "differing steps", "decision time", "late steps", "outcome",
                                 "sequential test"])

    def test_text_from_the_series_stays_text(self):
        d = self.d
        hostile = pair(7, 1, 2, 0, 0, pages=False)
        hostile["line"] = "<img src=x onerror=alert(1)>"
        (d / "hostile.json").write_text(json.dumps(paired_series([hostile])))
        page = d / "hostile.html"
        subprocess.run([MATCH_SERIES, "pairs", "--report", str(page), str(d / "hostile.json")],
                       stdout=subprocess.DEVNULL, check=True)
        b = self.open(page)
        self.assertEqual(b.evaluate("document.querySelectorAll('img').length"), 0)

    def test_a_series_of_ten_thousand_seeds_is_drawn_whole(self):
        d = self.d
        pairs = [pair(1000 + i, i % 17, i % 13, i % 3, i % 2) for i in range(10000)]
        (d / "big.json").write_text(json.dumps(paired_series(pairs, [i / 1000 for i in range(3000)])))
        page = d / "big.html"
        subprocess.run([MATCH_SERIES, "pairs", "--report", str(page), str(d / "big.json")],
                       stdout=subprocess.DEVNULL, check=True)
        began = time.monotonic()
        b = self.open(page)
        rows = b.evaluate("document.querySelectorAll('#seed-rows tr').length")
        # The time is shown, not judged: the benchmark reports it with the load.
        print("\n10 000 seeds drawn in %.2f s" % (time.monotonic() - began), file=sys.stderr)
        self.assertEqual(rows, 10000)


# Seed, score (None: the server told none), late steps, decision p99 (None:
# not recorded), each step's ms over the deadline, kept to the protocol.
MATCHES = [(40, 12.5, 0, 31.25, [-10.0, -5.0, 2.5], True), (41, None, 2, None, [1.0, 3.0], True),
           (42, -3, 1, 18.0, [-30.0], False), (43, 7, 0, 29.5, [-1.0, -2.0, -3.0, -4.0], True)]


def plain_match(seed, score, late, decision, overshoot, kept, reason="the server wrote no outcome"):
    m = {"seed": seed, "states_sent": len(overshoot), "steps_answered": len(overshoot),
         "late_steps": late, "went_quiet": False, "kept_protocol": kept,
         "step_overshoot_ms": overshoot,
         "outcome": {"state": "scored", "score": score} if score is not None
         else {"state": "missing", "reason": reason}}
    if decision is not None:
        m["decision_ms_p99"] = decision
    return m


def plain_series(matches):
    return {"matches": len(matches), "each": matches}


class PlainSeriesPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory(prefix="plain-series-page-")
        d = cls.d = Path(cls.directory.name)
        (d / "total.json").write_text(json.dumps(plain_series([plain_match(*m) for m in MATCHES])))
        cls.page = d / "series.html"
        made = subprocess.run([MATCH_SERIES, "total", "--parts", "--report", str(cls.page),
                               str(d / "total.json")], stdout=subprocess.PIPE, text=True)
        assert made.returncode == 1, made.stdout  # seed 42 broke the protocol
        assert ("series page: %s\n" % cls.page) in made.stdout, made.stdout
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.directory.cleanup()

    def open(self, page=None):
        self.browser.errors.clear()
        self.browser.open(page or self.page)
        self.assertEqual(self.browser.evaluate("document.body.dataset.drawn"), "true")
        return self.browser

    def column(self, b, key):
        return b.evaluate("Array.from(document.querySelectorAll('#seed-rows td[data-key=\"%s\"]'),"
                          " (td) => td.textContent)" % key)

    def test_a_row_a_match_with_its_outcome_late_steps_decision_and_latency(self):
        b = self.open()
        self.assertEqual(self.column(b, "seed"), ["40", "41", "42", "43"])
        self.assertEqual(self.column(b, "score"), ["score 12.5", "no outcome: the server wrote no outcome",
                                                   "score -3", "score 7"])
        self.assertEqual(self.column(b, "late"), ["2" if s == 41 else "1" if s == 42 else "0"
                                                  for s, *_ in MATCHES])
        self.assertEqual(self.column(b, "decision_p99"), ["31.250", "", "18.000", "29.500"])
        # nearest-rank p99 of each match's steps over the deadline
        self.assertEqual(self.column(b, "latency_p99"), ["2.500", "3.000", "-30.000", "-1.000"])
        self.assertEqual(self.column(b, "kept_protocol"), ["kept", "kept", "broken", "kept"])
        self.assertEqual(b.evaluate("document.querySelector('#seed-rows tr[data-seed=\"42\"]').className"),
                         "seed-row broke")
        # a total knows no match's page: no row links to one
        self.assertEqual(b.evaluate("document.querySelectorAll('a.match-link').length"), 0)
        self.assertTrue(b.evaluate("document.getElementById('test').hidden"))
        self.assertEqual(b.evaluate("document.getElementById('title').textContent"), "A series of matches")
        facts = b.evaluate("Array.from(document.querySelectorAll('#facts dt'), (dt) => dt.textContent)")
        self.assertEqual(facts, ["matches", "states", "late steps", "broke the protocol", "worst match",
                                 "outcomes"])
        self.assertEqual(self.browser.errors, [])

    def test_the_distributions_over_the_seeds(self):
        b = self.open()
        counted = ("Array.from(document.querySelectorAll('#dist-%s .bar'),"
                   " (r) => +r.dataset.count).reduce((x, y) => x + y, 0)")
        for figure, values in [("outcome", 3), ("late", 4), ("decision", 3), ("latency", 4)]:
            with self.subTest(figure=figure):
                self.assertEqual(b.evaluate(counted % figure), values)

    def test_a_click_on_a_head_sorts_by_its_column_and_again_turns_it_round(self):
        b = self.open()
        b.click_element('#seed-head th[data-key="score"]')
        self.assertEqual(self.column(b, "seed"), ["41", "42", "43", "40"])
        b.click_element('#seed-head th[data-key="score"]')
        self.assertEqual(self.column(b, "seed"), ["40", "43", "42", "41"])
        b.click_element('#seed-head th[data-key="latency_p99"]')
        self.assertEqual(self.column(b, "seed"), ["42", "43", "40", "41"])

    def test_text_from_the_series_stays_text(self):
        d = self.d
        hostile = plain_match(7, None, 0, None, [1.0], True, reason="<img src=x onerror=alert(1)>")
        (d / "hostile.json").write_text(json.dumps(plain_series([hostile])))
        page = d / "hostile.html"
        subprocess.run([MATCH_SERIES, "total", "--parts", "--report", str(page), str(d / "hostile.json")],
                       stdout=subprocess.DEVNULL, check=True)
        b = self.open(page)
        self.assertEqual(b.evaluate("document.querySelectorAll('img').length"), 0)
        self.assertIn("<img src=x", self.column(b, "score")[0])
        # nothing asked of the network, nor any address in the page
        self.assertEqual([u for u in b.requests if u != page.resolve().as_uri()], [])
        self.assertNotIn("http://", page.read_text())

    def test_a_series_of_ten_thousand_matches_is_drawn_whole(self):
        d = self.d
        matches = [plain_match(i, i % 17, i % 3, 20 + i % 7, [(i % 11) - 5.0] * 20, True)
                   for i in range(10000)]
        (d / "big.json").write_text(json.dumps(plain_series(matches)))
        page = d / "big.html"
        subprocess.run([MATCH_SERIES, "total", "--parts", "--report", str(page), str(d / "big.json")],
                       stdout=subprocess.DEVNULL, check=True)
        began = time.monotonic()
        b = self.open(page)
        rows = b.evaluate("document.querySelectorAll('#seed-rows tr').length")
        # The time is shown, not judged.
        print("\n10 000 matches drawn in %.2f s" % (time.monotonic() - began), file=sys.stderr)
        self.assertEqual(rows, 10000)

    def test_match_runners_row_links_each_match_to_its_page(self):
        row = json.loads(os.environ.get("MATCH_RUNNER_ROW", "null"))
        if row is None:
            self.skipTest("no match-runner given (MATCH_RUNNER_ROW)")
        folder = self.d / "runner"
        played = subprocess.run(row + ["--matches", "3", "--seed", "4", "--record", str(folder),
                                       "--report", str(folder)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(played.returncode, 0, played.stdout)
        self.assertIn("series page: %s\n" % (folder / "series.html"), played.stdout)
        b = self.open(folder / "series.html")
        self.assertEqual(self.column(b, "seed"), ["4", "5", "6"])
        links = b.evaluate("Array.from(document.querySelectorAll('a.match-link'), (a) => a.href)")
        self.assertEqual(links, [(folder / ("seed-%d.html" % s)).as_uri() for s in (4, 5, 6)])
        for link in links:
            self.assertTrue(Path(link[len("file://"):]).is_file(), link)
        # the recordings tell decision times: each row has its p99
        for text in self.column(b, "decision_p99"):
            self.assertRegex(text, r"^\d+\.\d{3}$")
        for text in self.column(b, "late"):
            self.assertRegex(text, r"^\d+$")
        self.assertEqual(self.browser.errors, [])


if __name__ == "__main__":
    MATCH_SERIES = sys.argv.pop(1)
    unittest.main()
