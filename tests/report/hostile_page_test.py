"""Every page of the kit, written from recordings whose every text is hostile
(file names, the player, the start, note names, note texts, thrown
messages), opened in headless Chromium: nothing of it runs, nothing is
fetched, and each text is shown as the text it is.

    hostile_page_test.py MATCH_REPORT MATCH_COMPARE SCRIPTED_REPLAY [unittest options]
"""
import json
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from browser import Browser
from recording_lines import opening, state_line

MATCH_REPORT = MATCH_COMPARE = SCRIPTED_REPLAY = None  # set from the command line

# Each one, were it read as markup, would run (and set window.ran), fetch or
# add an element.
HOSTILE = [
    "<img src=x onerror=\"window.ran=1;fetch('http://127.0.0.1:9/pwn')\">",
    "</script><script>window.ran=1</script>",
    "\"><svg onload=\"window.ran=1\"></svg>",
    "<iframe src=\"javascript:parent.ran=1\"></iframe>",
    "<style>body{background:url(http://127.0.0.1:9/css)}</style>",
    "&lt;b&gt; &amp; &#60;script&#62;",
    "<!-- ]]> {{x}} ${x} `x`",
]
# Hostile file names: no '/', which no file's name can hold.
FILE_NAMES = ["A<img src=x onerror=window.ran=1>.jsonl",
              "B\"><svg onload=window.ran=1>.jsonl"]
STATES = 6


def recording(steps, late=True):
    """A recording whose texts are the hostile ones: its player and start,
    and on state 0 (late, thrown: the page opens on it) every note's name
    and text."""
    lines = opening(player=HOSTILE[0], started=HOSTILE[1])
    for i in range(STATES):
        at = 1 + 50.0 * i
        lines.append(state_line(i, at))
        step = {"ms": at + 40.2, "from": "agent", "type": "step", "index": i, "step": steps(i),
                "decision_ms": 2.0, "late": False, "sent": "return", "state_ms": at,
                "worker_ms": at + 0.05, "began_ms": at + 0.06, "returned_ms": at + 2.06,
                "cpu_ms": 2.0, "deadline_ms": at + 40.05, "looked_ms": at + 40.06,
                "sent_ms": at + 40.2, "offers": 0}
        if i == 0:
            step["notes"] = {HOSTILE[3]: 1, "text": HOSTILE[4], HOSTILE[5]: HOSTILE[6]}
        if i == 0 and late:
            step.update({"step": [4, 0], "late": True, "sent": "default", "cause": "threw",
                         "threw": HOSTILE[2]})
        lines.append(step)
    return "".join(json.dumps(line) + "\n" for line in lines)


class HostilePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        d = Path(cls.directory.name)
        a, b = d / FILE_NAMES[0], d / FILE_NAMES[1]
        a.write_text(recording(lambda i: [1, 0]))
        b.write_text(recording(lambda i: [2, 1] if i == 3 else [1, 0], late=False))
        cls.pages = {name: d / (name + ".html") for name in ("report", "replay", "compare")}
        for words in ([MATCH_REPORT, str(a), "-o", str(cls.pages["report"])],
                      [SCRIPTED_REPLAY, str(a), "--report", str(cls.pages["replay"])],
                      [MATCH_COMPARE, str(a), str(b), "--report", str(cls.pages["compare"])]):
            subprocess.run(words, stdout=subprocess.DEVNULL, check=False)
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.directory.cleanup()

    def test_no_hostile_text_runs_or_fetches_and_each_is_shown_as_text(self):
        # what each page shows of the texts: the report every one; the
        # replay's the recording's player and start (its steps are the
        # replay's own); the compare page the file names, the player and, in
        # its inspector (on state 0, where A was late), the notes
        shown = {"report": HOSTILE, "replay": HOSTILE[:2],
                 "compare": FILE_NAMES + HOSTILE[:1] + HOSTILE[3:]}
        b = self.browser
        for name, page in self.pages.items():
            with self.subTest(name):
                self.assertTrue(page.exists(), "no page written")
                b.errors.clear()
                b.open(page)
                time.sleep(0.3)  # for an image's error or a frame's load, were there one
                self.assertTrue(b.evaluate("window.ran === undefined"))
                self.assertEqual([u for u in b.requests if u != page.resolve().as_uri()], [])
                self.assertEqual(b.errors, [])
                # the page's own three scripts (its data, the writing of text,
                # the drawing), and no element a text could have made
                self.assertEqual(b.evaluate("document.scripts.length"), 3)
                self.assertEqual(b.evaluate(
                    "document.querySelectorAll('img, iframe, body style, [onerror], [onload]').length"), 0)
                text = b.evaluate("document.body.innerText")
                for hostile in shown[name]:
                    self.assertIn(hostile, text)


if __name__ == "__main__":
    MATCH_REPORT, MATCH_COMPARE, SCRIPTED_REPLAY = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
