"""The series page as people see it: made by match-series pairs from a
paired series written here (per-seed values set by hand), loaded in a real
headless Chromium, looked at, sorted and followed; and a series of 10 000
seeds drawn whole.

    page_test.py MATCH_SERIES [unittest options]
"""
import json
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


if __name__ == "__main__":
    MATCH_SERIES = sys.argv.pop(1)
    unittest.main()
