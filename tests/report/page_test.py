"""The match report as people see it: each page written by match-report from
a transcript, loaded in a real headless Chromium, looked at and clicked.

    page_test.py MATCH_REPORT SCRIPTED_REPLAY [unittest options]
    page_test.py MATCH_REPORT --screenshot FILE.png TRANSCRIPT   (the docs' picture)
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from browser import Browser
from recording_lines import opening

HERE = Path(__file__).resolve().parent
MATCH_REPORT = None  # set from the command line
# A replay of the scripted player, which takes primary_record[0] ms on each
# state and answers (primary_record[1], primary_record[2]).
SCRIPTED_REPLAY = None
FIXTURES = {
    # a recording of a player that is late three times, chooses (4, 0) once
    # and answers out of range once
    "recording": HERE / "recording.jsonl",
    # the sparring server's transcript: latencies, but no decision times and
    # no late marks, so its one (4, 0) may have been chosen or late
    "sparring": HERE / "sparring.jsonl",
    # a recording with every step's timeline, late once for each cause, a
    # late step's return, CPU time and cause in its later decision line
    "timeline": HERE / "timeline.jsonl",
}
# The recording above, with states that make the scripted player slow on
# some and out of range on others; its own late marks stay as they were.
SLOW_REPLAY = HERE / "slow_replay.jsonl"
REPLAY_OVER, REPLAY_OUT = [3, 11, 17], [8, 19]
# The indexes of the steps each fixture has of each marked kind.
MARKED = {
    "recording": {"late": [5, 13, 14], "out": [20], "chosen": [9], "unknown": []},
    "sparring": {"late": [], "out": [], "chosen": [], "unknown": [11]},
    "timeline": {"late": [3, 7, 10, 14, 18, 22], "out": [20], "chosen": [9], "unknown": []},
}
# The late steps of timeline.jsonl as its table shows them: index, cause,
# decision time, CPU time, how far past the deadline choose_step returned.
LATE_ROWS = [
    ["3", "overran", "46.218 ms", "45.871 ms", "+6.229 ms"],
    ["7", "off the CPU", "52.604 ms", "6.937 ms", "+12.613 ms"],
    ["10", "began late", "37.415 ms", "37.102 ms", "+4.237 ms"],
    ["14", "undecided", "12.306 ms", "12.177 ms", "none: returned 27.682 ms before it"],
    ["18", "threw", "3.318 ms", "3.296 ms", "none: threw 36.672 ms before it"],
    ["22", "unfinished", "not returned", "not known", "not returned"],
]
LATE_ROWS_SHOWN = """Array.from(document.querySelectorAll('#late-steps tbody tr'),
    row => [+row.dataset.index, row.dataset.cause, Array.from(row.cells, c => c.innerText)])"""

MARKS = "#timeline [data-index]"
DRAWN = "Array.from(document.querySelectorAll('%s')).filter(m => m.getAttribute('d'))" % MARKS


def lines(transcript):
    return [json.loads(line) for line in Path(transcript).read_text().splitlines()]


def steps_of(transcript):
    return [line for line in lines(transcript) if line.get("type") == "step"]


def causes_of(transcript):
    """Each late step's cause, by index, where its step line or its decision
    line gives one."""
    causes = {s["index"]: s.get("cause") for s in steps_of(transcript) if s.get("late")}
    for line in lines(transcript):
        if line.get("type") == "decision" and "cause" in line:
            causes[line["index"]] = line["cause"]
    return causes


def states_of(transcript):
    return {line["index"]: line for line in lines(transcript) if line.get("type") == "state"}


def write_page(transcript, directory):
    page = Path(directory) / (Path(transcript).stem + ".html")
    subprocess.run([MATCH_REPORT, str(transcript), "-o", str(page)], check=True)
    return page


DATA_OPEN, DATA_CLOSE = '<script type="application/json" id="match-data">', "</script>"


def edited_page(page, name, edit):
    """A copy of `page` whose data `edit` changed in place."""
    html = page.read_text()
    start = html.index(DATA_OPEN) + len(DATA_OPEN)
    end = html.index(DATA_CLOSE, start)
    data = json.loads(html[start:end])
    edit(data)
    text = json.dumps(data).replace("<", "\\u003c").replace("/", "\\/")
    copy = page.with_name(name + ".html")
    copy.write_text(html[:start] + text + html[end:])
    return copy


def full_rows(rows, columns):
    """Rows with the nulls they left out at their end put back."""
    return [row + [None] * (len(columns) - len(row)) for row in rows]


def with_times(page, name, decision, over):
    """A copy of `page` whose steps have the times given (one per step, or
    None), with figures to match: times no transcript reader need let
    through, since the page must draw whatever it is given."""
    def edit(data):
        columns = data["step_columns"]
        data["steps"] = full_rows(data["steps"], columns)
        for key, values in (("decision", decision), ("over", over)):
            for row, value in zip(data["steps"], values):
                row[columns.index(key)] = value
            known = sorted(v for v in values if v is not None)
            data["figures"][key] = {"min": known[0], "median": known[len(known) // 2], "p99": known[-1],
                                    "max": known[-1], "count": len(known)} if known else None
    return edited_page(page, name, edit)


def reordered(page, name):
    """A copy of `page` whose rows hold their columns in the opposite order,
    as the data's column names then say: the page must show the same."""
    def turned(data, rows_key, columns_key):
        columns = data[columns_key]
        data[rows_key] = [row[::-1] for row in full_rows(data[rows_key], columns)]
        data[columns_key] = columns[::-1]
    def edit(data):
        turned(data, "steps", "step_columns")
        turned(data, "states", "state_columns")
        at = data["step_columns"].index("times")
        for row in data["steps"]:
            if row[at] is not None:
                row[at] = row[at][::-1]
        data["time_columns"] = data["time_columns"][::-1]
    return edited_page(page, name, edit)


def long_recording(path, count):
    """The recording fixture's states and steps over and over, `count` of
    each, with indexes and times to match: a match too long for one element
    per step."""
    given = lines(FIXTURES["recording"])
    states = [line for line in given if line.get("type") == "state"]
    steps = [line for line in given if line.get("type") == "step"]
    out = [line for line in given if line.get("type") in ("match", "greeting", "grids", "acknowledgement")]
    for i in range(count):
        state, step = dict(states[i % len(states)]), dict(steps[i % len(steps)])
        state.update(index=i, ms=round(1 + 45.0 * i, 3))
        step.update(index=i, ms=round(41.5 + 45.0 * i, 3))
        out += [state, step]
    Path(path).write_text("".join(compact(line) + "\n" for line in out))
    return [i for i in range(count) if steps[i % len(steps)].get("late") or steps[i % len(steps)]["step"][0] > 4]


def mark_indexes(b, selector):
    return sorted(b.evaluate("Array.from(document.querySelectorAll('%s')).map(m => +m.dataset.index)"
                             % selector))


def inspector_fields(b):
    return b.evaluate("""Object.fromEntries(Array.from(
        document.querySelectorAll('#inspector [data-field]'),
        row => [row.dataset.field, row.querySelector('td').innerText]))""")


def compact(value):
    return json.dumps(value, separators=(",", ":"))


class PageCase(unittest.TestCase):
    """Each fixture's page, written once, and one browser to look at them."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.pages = {name: write_page(path, cls.directory.name) for name, path in FIXTURES.items()}
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.directory.cleanup()

    def open(self, name):
        self.browser.errors.clear()
        self.browser.open(self.pages[name])
        return self.browser


class Page(PageCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pages["replay"] = Path(cls.directory.name) / "replay.html"
        replayed = subprocess.run([SCRIPTED_REPLAY, str(SLOW_REPLAY), "--report", str(cls.pages["replay"])],
                                  stdout=subprocess.PIPE, text=True)
        cls.replay_output = (replayed.returncode, replayed.stdout)

    def test_loads_without_a_script_error_and_draws_one_mark_per_step(self):
        for name, transcript in FIXTURES.items():
            with self.subTest(name):
                b = self.open(name)
                self.assertEqual(b.errors, [])
                self.assertEqual(mark_indexes(b, MARKS), [s["index"] for s in steps_of(transcript)])
                self.assertEqual(b.evaluate(DRAWN + ".length"), len(steps_of(transcript)))

    def test_marks_exactly_the_late_and_out_of_range_steps_and_each_default_step(self):
        for name, transcript in FIXTURES.items():
            with self.subTest(name):
                b = self.open(name)
                late = [s["index"] for s in steps_of(transcript) if s.get("late")]
                self.assertEqual(mark_indexes(b, MARKS + ".late"), late)
                for kind, indexes in MARKED[name].items():
                    self.assertEqual(mark_indexes(b, MARKS + "." + kind), indexes, kind)
        self.assertIn("cannot tell", self.open("sparring").evaluate(
            "document.getElementById('legend').innerText"))

    def test_a_replays_page_marks_the_states_the_replay_found_over_the_deadline(self):
        status, printed = self.replay_output
        self.assertEqual(status, 1)
        self.assertIn("  over 40 ms       3 (each would time out in the agent)\n", printed)
        self.assertIn("\nresult: 3 states would time out, 2 steps out of range\n", printed)
        b = self.open("replay")
        self.assertEqual(b.errors, [])
        self.assertEqual(mark_indexes(b, MARKS + ".replay-over"), REPLAY_OVER)
        self.assertEqual(mark_indexes(b, MARKS + ".replay-out"), REPLAY_OUT)
        # the recording's own marks, apart and labelled as the recording's
        self.assertEqual(mark_indexes(b, MARKS + ".late"), MARKED["recording"]["late"])
        self.assertEqual(mark_indexes(b, MARKS + ".out"), MARKED["recording"]["out"])
        facts = b.evaluate("Array.from(document.querySelectorAll('#facts dt'), dt => dt.innerText)")
        self.assertLess(facts.index("result"), facts.index("timeouts in the recording"))
        self.assertEqual(b.evaluate("document.querySelector('#facts dt:nth-of-type(%d) + dd').innerText"
                                    % (facts.index("result") + 1)),
                         "3 states would time out, 2 steps out of range")
        legend = b.evaluate("document.getElementById('legend').innerText")
        self.assertIn("over 40 ms in the replay", legend)
        self.assertIn("in the recording: late", legend)
        b.click_element(MARKS + "[data-index='11']")
        self.assertEqual(inspector_fields(b)["replayed step"],
                         "(1, 0) over 40 ms in the replay: would time out in the agent")

    def test_absurd_times_are_drawn_at_the_edge_and_never_stall_the_page(self):
        count = len(steps_of(FIXTURES["recording"]))
        alone = lambda value: [value if i == 4 else None for i in range(count)]
        cases = {
            "one decision of 1e16, no other": (alone(1e16), [1.0] * count),
            "every latency -1e17": ([2.0] * count, [-1e17] * count),
            "the largest numbers there are": ([(-1) ** i * 1.7e308 for i in range(count)],
                                              [1e300 if i % 3 else -1e300 for i in range(count)]),
        }
        for name, (decision, over) in cases.items():
            with self.subTest(name):
                self.pages[name] = with_times(self.pages["recording"], "absurd", decision, over)
                b = self.open(name)
                self.assertEqual(b.errors, [])
                self.assertEqual(b.evaluate(DRAWN + ".length"), count)
                for picture in ("timeline", "overview", "histogram"):
                    markup = b.evaluate("document.getElementById('%s').innerHTML" % picture)
                    self.assertNotIn("NaN", markup, picture)
                    self.assertNotIn("Infinity", markup, picture)
                    self.assertLess(markup.count("<text"), 80, picture)

    def test_a_long_match_keeps_elements_for_the_marked_steps_and_for_every_step_of_a_close_view(self):
        transcript = Path(self.directory.name) / "long.jsonl"
        marked = long_recording(transcript, 3000)
        self.pages["long"] = write_page(transcript, self.directory.name)
        b = self.open("long")
        self.assertEqual(b.errors, [])
        self.assertEqual(mark_indexes(b, MARKS), marked)
        self.assertGreater(b.evaluate("document.querySelector('#timeline canvas').width"), 0)
        # a drag over about a tenth of the timeline shows every step in it
        b.evaluate("document.getElementById('timeline').scrollIntoView()")
        box = b.evaluate("""(() => { const r = document.querySelector('#timeline svg').getBoundingClientRect();
            return [r.x + 58 + (r.width - 144) * 0.5, r.x + 58 + (r.width - 144) * 0.6, r.y + 120]; })()""")
        for kind, x in (("mousePressed", box[0]), ("mouseMoved", box[1]), ("mouseReleased", box[1])):
            b.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": box[2], "button": "left",
                                                "buttons": 1, "clickCount": 1})
        shown = b.evaluate(DRAWN + ".map(m => +m.dataset.index)")
        self.assertGreater(len(shown), 250)
        self.assertEqual(sorted(shown), list(range(min(shown), max(shown) + 1)))
        self.assertTrue(1400 <= min(shown) <= 1600, min(shown))
        b.click_element("#whole")
        self.assertEqual(mark_indexes(b, MARKS), marked)
        self.assertEqual(b.errors, [])

    def test_choosing_a_mark_shows_that_steps_every_field(self):
        for name, transcript in FIXTURES.items():
            states = states_of(transcript)
            for step in steps_of(transcript)[2:24:7]:
                with self.subTest(name, index=step["index"]):
                    b = self.open(name)
                    b.click_element(MARKS + "[data-index='%d']" % step["index"])
                    fields = inspector_fields(b)
                    state = states[step["index"]]
                    self.assertTrue(fields["index"].startswith(str(step["index"]) + " "))
                    self.assertTrue(fields["step"].startswith("(%d, %d)" % tuple(step["step"])))
                    for key in ("status", "extra", "count", "bytes"):
                        self.assertEqual(fields[key], str(state[key]), key)
                    self.assertEqual(fields["primary_record"], compact(state["primary_record"]))
                    self.assertEqual(fields["secondary_records"].split("\n"),
                                     [compact(r) for r in state["secondary_records"]])
                    self.assertEqual(fields["pairs"].split("\n"), [compact(r) for r in state["pairs"]])
                    if state["triples"]:
                        self.assertEqual(fields["triples"].split("\n"),
                                         [compact(t) for t in state["triples"]])
                    self.assertEqual(b.errors, [])

    def test_the_keyboard_reaches_the_previous_and_next_step(self):
        b = self.open("recording")
        b.click_element(MARKS + "[data-index='7']")
        selected = "+document.getElementById('inspector').dataset.index"
        for key, index in (("ArrowRight", 8), ("ArrowRight", 9), ("ArrowLeft", 8), ("ArrowLeft", 7)):
            b.press(key)
            self.assertEqual(b.evaluate(selected), index, key)

    def test_dragging_across_the_timeline_shows_only_those_steps(self):
        b = self.open("recording")
        box = b.evaluate("""(() => {
            const at = i => document.querySelector("%s[data-index='" + i + "']").getBoundingClientRect();
            const top = document.getElementById('timeline').getBoundingClientRect().top;
            return [at(4).x + at(4).width / 2, at(9).x + at(9).width / 2, top + 60]; })()""" % MARKS)
        b.send("Input.dispatchMouseEvent", {"type": "mousePressed", "x": box[0], "y": box[2],
                                            "button": "left", "buttons": 1, "clickCount": 1})
        b.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": box[1], "y": box[2],
                                            "button": "left", "buttons": 1})
        b.send("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": box[1], "y": box[2],
                                            "button": "left", "buttons": 1, "clickCount": 1})
        self.assertEqual(sorted(b.evaluate(DRAWN + ".map(m => +m.dataset.index)")), [4, 5, 6, 7, 8, 9])
        b.click_element("#whole")
        self.assertEqual(b.evaluate(DRAWN + ".length"), len(steps_of(FIXTURES["recording"])))

    def test_what_a_transcript_lacks_is_left_out_with_one_line_saying_why(self):
        b = self.open("sparring")
        self.assertIn("does not record them", b.evaluate("document.getElementById('no-decision').innerText"))
        self.assertNotIn("decision", b.evaluate("document.getElementById('timeline').textContent"))
        self.assertNotIn("decision time", inspector_fields(b))
        b = self.open("recording")
        self.assertIsNone(b.evaluate("document.getElementById('no-decision')"))
        self.assertIn("decision time", b.evaluate("document.getElementById('timeline').textContent"))

    def test_the_grids_show_their_values_on_hover(self):
        b = self.open("recording")
        grids = next(line for line in lines(FIXTURES["recording"]) if line.get("type") == "grids")
        for name, row, column in (("grid_a", 15, 16), ("grid_b", 3, 0)):
            with self.subTest(name):
                cell = "#%s rect[data-row='%d'][data-column='%d']" % (name, row, column)
                box = b.evaluate("(() => { const e = document.querySelector(\"%s\"); e.scrollIntoView();"
                                 " const r = e.getBoundingClientRect(); return [r.x + 5, r.y + 5]; })()" % cell)
                b.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": box[0], "y": box[1]})
                self.assertEqual(b.evaluate("document.getElementById('cell').textContent"),
                                 "%s[%d][%d] = %d" % (name, row, column, grids[name][row][column]))

    def test_notes_are_listed_and_a_chosen_note_is_drawn_over_the_steps(self):
        noted = Path(self.directory.name) / "noted.jsonl"
        out = []
        for line in lines(FIXTURES["recording"]):
            if line.get("type") == "step":
                line["notes"] = {"depth": line["index"] % 5, "best": 0.5, "why": "<pruned> at " + str(line["index"])}
                line["note_bytes_cut"] = 3
            out.append(json.dumps(line))
        noted.write_text("\n".join(out) + "\n")
        self.pages["noted"] = write_page(noted, self.directory.name)
        b = self.open("noted")
        self.assertEqual(b.evaluate("document.getElementById('note-menu').hidden"), False)
        self.assertIsNone(self.open("recording").evaluate(
            "document.getElementById('note-menu').hidden ? null : 'shown'"), "no notes, no menu")
        b = self.open("noted")
        b.click_element(MARKS + "[data-index='7']")
        fields = inspector_fields(b)
        self.assertEqual((fields["note depth"], fields["note best"]), ("2", "0.5"))
        self.assertEqual(fields["note why"], '"<pruned> at 7"', "a text, quoted")
        self.assertIn("3 bytes", fields["note text cut"])
        self.assertEqual(b.evaluate("Array.from(document.getElementById('note-series').options, o => o.value)"),
                         ["", "best", "depth"], "a text is no series")
        segments = "document.querySelector(\"%s[data-index='7']\").getAttribute('d').split('M').length" % MARKS
        before = b.evaluate(segments)
        b.evaluate("(() => { const m = document.getElementById('note-series'); m.value = 'depth';"
                   " m.dispatchEvent(new Event('change')); })()")
        self.assertIn('note "depth"', b.evaluate("document.getElementById('timeline').textContent"))
        self.assertEqual(b.evaluate(segments), before + 1, "one dot more: the note's")
        self.assertEqual(b.evaluate("+document.getElementById('inspector').dataset.index"), 7)
        self.assertEqual(b.errors, [])

    def test_no_outside_reference_even_from_a_hostile_transcript(self):
        hostile = Path(self.directory.name) / "hostile.jsonl"
        text = FIXTURES["sparring"].read_text().splitlines()
        header = json.loads(text[0])
        header["started"] = "</script><script>console.error('escaped')</script> https://example.invalid/"
        hostile.write_text("\n".join([json.dumps(header)] + text[1:]) + "\n")
        self.pages["hostile"] = write_page(hostile, self.directory.name)
        for name, page in self.pages.items():
            with self.subTest(name):
                html = page.read_text()
                self.assertNotIn("http://", html)
                self.assertNotIn("https://", html)
        b = self.open("hostile")
        self.assertEqual(b.errors, [])
        self.assertIn(header["started"], b.evaluate("document.getElementById('facts').innerText"))


class StepTimeline(PageCase):
    """The late steps' table and the selected step's own timeline."""

    def test_the_late_table_lists_the_recordings_late_steps_and_their_causes(self):
        b = self.open("timeline")
        shown = b.evaluate(LATE_ROWS_SHOWN)
        self.assertEqual([(index, cause) for index, cause, _ in shown],
                         sorted(causes_of(FIXTURES["timeline"]).items()))
        self.assertEqual([cells for _, _, cells in shown], LATE_ROWS)
        # a recording that gives no causes lists its late steps all the same
        shown = self.open("recording").evaluate(LATE_ROWS_SHOWN)
        self.assertEqual([(index, cause) for index, cause, _ in shown], [(5, ""), (13, ""), (14, "")])
        self.assertEqual([cells[1] for _, _, cells in shown], ["not recorded"] * 3)
        b = self.open("sparring")
        self.assertIsNone(b.evaluate("document.getElementById('late-steps')"))
        self.assertEqual(b.evaluate("document.getElementById('late-note').innerText"),
                         "This transcript does not say which steps were late.")
        self.assertEqual(b.errors, [])

    def test_match_runners_page_of_a_recording_lists_its_late_steps_with_their_causes(self):
        # MATCH_RUNNER_ROW: match-runner against a server of the tests' own
        # with the scripted player, which is late on states 9, 19 and 29.
        row = json.loads(os.environ.get("MATCH_RUNNER_ROW", "null"))
        if row is None:
            self.skipTest("no match-runner given (MATCH_RUNNER_ROW)")
        folder = Path(self.directory.name) / "runner"
        played = subprocess.run(row + ["--matches", "1", "--seed", "2", "--record", str(folder),
                                       "--report", str(folder)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(played.returncode, 0, played.stdout)
        self.browser.errors.clear()
        self.browser.open(folder / "seed-2.html")
        shown = self.browser.evaluate(LATE_ROWS_SHOWN)
        causes = causes_of(folder / "seed-2.jsonl")
        self.assertEqual([(index, cause) for index, cause, _ in shown], sorted(causes.items()))
        self.assertTrue(shown, "no late step in the table")
        for index, cause, cells in shown:
            self.assertTrue(cause)
            # the decision time, unless the match ended before the worker
            # returned (the last state's, say)
            if cause != "unfinished":
                self.assertRegex(cells[2], r"^\d+\.\d{3} ms$")
        self.assertEqual(self.browser.errors, [])

    def test_clicking_a_late_row_selects_its_step_and_draws_its_timeline(self):
        # each cause in words, and the moments its bar draws in the order of
        # the timeline's times (a late return after the send)
        cases = {
            3: ("overran: choose_step returned after the deadline, busy on a core for most of its time "
                "(CPU time 45.871 ms of its 46.218 ms): the player's own work",
                ["state", "worker", "began", "deadline", "looked", "sent", "returned"]),
            7: ("off the CPU: choose_step returned after the deadline, but ran on a core for less than 3/4 "
                "of its time (CPU time 6.937 ms of its 52.604 ms): it waited on a lock, a sleep or I/O, "
                "or the machine kept it off a core",
                ["state", "worker", "began", "deadline", "looked", "sent", "returned"]),
            10: ("began late: choose_step began 6.822 ms after its worker did",
                 ["state", "worker", "began", "deadline", "looked", "sent", "returned"]),
            14: ("undecided: choose_step returned in time, but with step[0] = 5, which the loop takes "
                 "for no answer", ["state", "worker", "began", "returned", "deadline", "looked", "sent"]),
            18: ('threw: choose_step threw "no step for a state with 0 pairs"',
                 ["state", "worker", "began", "returned", "deadline", "looked", "sent"]),
            22: ("unfinished: choose_step had not returned when the recording ended",
                 ["state", "worker", "began", "deadline", "looked", "sent"]),
        }
        b = self.open("timeline")
        for index, (words, moments) in cases.items():
            with self.subTest(index=index):
                b.click_element("#late-steps tr[data-index='%d']" % index)
                self.assertEqual(b.evaluate("+document.getElementById('inspector').dataset.index"), index)
                self.assertEqual(mark_indexes(b, "#timeline .selected"), [index])
                self.assertEqual(mark_indexes(b, "#late-steps tr.selected"), [index])
                self.assertEqual(b.evaluate("document.getElementById('step-cause').innerText"), words)
                drawn = b.evaluate("""Array.from(document.querySelectorAll('#step-timeline [data-event]'),
                    e => [e.dataset.event, +e.getAttribute('x1')]).sort((a, b) => a[1] - b[1])""")
                self.assertEqual([event for event, _ in drawn], moments)
                # the CPU time is shaded inside choose_step, never past it
                parts = b.evaluate("""(() => { const box = c => { const r = document.querySelector(
                    '#step-timeline .' + c); return r && [+r.getAttribute('x'), +r.getAttribute('width')]; };
                    return [box('tl-choose'), box('tl-cpu')]; })()""")
                choose, cpu = parts
                self.assertEqual(cpu is None, index == 22)
                if cpu:
                    self.assertEqual(cpu[0], choose[0])
                    self.assertLessEqual(cpu[1], choose[1])
                self.assertEqual(b.evaluate("!!document.querySelector('#step-timeline .tl-unfinished')"),
                                 index == 22)
        b.click_element(MARKS + "[data-index='0']")
        self.assertEqual(b.evaluate("document.querySelector('#step-timeline')") is None, False)
        self.assertIsNone(b.evaluate("document.getElementById('step-cause')"), "on time: no cause")
        self.assertEqual(mark_indexes(b, "#late-steps tr.selected"), [])
        self.assertEqual(b.errors, [])

    def test_columns_in_another_order_show_the_same_marks_and_inspector(self):
        selectors = [MARKS + "." + kind for kind in ("late", "out", "chosen", "unknown")]
        selectors += [MARKS + ".replay-over", MARKS + ".replay-out", MARKS]
        replayed = Path(self.directory.name) / "replay.html"
        subprocess.run([SCRIPTED_REPLAY, str(SLOW_REPLAY), "--report", str(replayed)],
                       stdout=subprocess.DEVNULL)
        self.pages["replay"] = replayed
        for name in ("timeline", "replay", "sparring"):
            with self.subTest(name):
                self.pages[name + "-turned"] = reordered(self.pages[name], name + "-turned")
                seen = {}
                for page in (name, name + "-turned"):
                    b = self.open(page)
                    shown = [mark_indexes(b, selector) for selector in selectors]
                    for index in [s["index"] for s in steps_of(FIXTURES.get(name, SLOW_REPLAY))][::3]:
                        b.click_element(MARKS + "[data-index='%d']" % index)
                        shown.append(b.evaluate("document.getElementById('inspector').innerText"))
                    shown.append(b.evaluate("document.getElementById('late-table').innerText"))
                    self.assertEqual(b.errors, [])
                    seen[page] = shown
                self.assertEqual(seen[name + "-turned"], seen[name])

    def test_a_step_without_times_says_it_has_no_timeline(self):
        for name in ("sparring", "recording"):
            with self.subTest(name):
                b = self.open(name)
                b.click_element(MARKS + "[data-index='6']")
                self.assertIsNone(b.evaluate("document.getElementById('step-timeline')"))
                self.assertIn("No timeline", b.evaluate("document.getElementById('no-step-timeline').innerText"))
                self.assertEqual(b.errors, [])

    def test_a_timeline_with_times_missing_or_out_of_order_is_drawn_without_an_error(self):
        given = lines(FIXTURES["timeline"])
        for line in given:
            if line.get("type") == "step" and line["index"] == 4:
                del line["state_ms"], line["began_ms"]  # the bar starts at the worker
            if line.get("type") == "step" and line["index"] == 5:
                line["returned_ms"] = line["began_ms"] - 3.0  # before it began
                line["cpu_ms"] = 1e9
        odd = Path(self.directory.name) / "odd.jsonl"
        odd.write_text("".join(compact(line) + "\n" for line in given))
        self.pages["odd"] = write_page(odd, self.directory.name)
        b = self.open("odd")
        for index in (4, 5):
            with self.subTest(index=index):
                b.click_element(MARKS + "[data-index='%d']" % index)
                markup = b.evaluate("document.getElementById('step-timeline').outerHTML")
                self.assertNotIn("NaN", markup)
                self.assertNotIn("Infinity", markup)
        self.assertEqual(b.errors, [])


MILLION = 1_000_000
MILLION_LATE = list(range(3, MILLION, 100_000))  # late there, and nowhere else


def million_step_recording(path):
    """A recording of a million plain states, each answered in 1 to 5 ms,
    late on MILLION_LATE; written as text a line at a time, since a million
    JSON objects would take longer to make than the page."""
    head = opening()
    state = ('{"ms":%.3f,"from":"server","type":"state","index":%d,"status":1,"extra":0,'
             '"primary_record":[0,0,0,0,0],"secondary_records":[[0,0,0,0,0],[0,0,0,0,0],'
             '[0,0,0,0,0]],"pairs":[[0,0],[0,0],[0,0],[0,0]],"count":0,"triples":[],"bytes":124}\n')
    step = ('{"ms":%.3f,"from":"agent","type":"step","index":%d,"step":%s,"decision_ms":%d.%03d,'
            '"late":%s}\n')
    late = set(MILLION_LATE)
    with open(path, "w") as out:
        out.write("".join(compact(line) + "\n" for line in head))
        for i in range(MILLION):
            at = 1 + 41.0 * i
            out.write(state % (at, i))
            out.write(step % (at + 40.2, i, "[4,0]" if i in late else "[1,0]", 1 + i % 4, i % 1000,
                              "true" if i in late else "false"))


class MillionSteps(unittest.TestCase):
    """Past the page's bound: a page of a few kilobytes that holds the late
    steps and draws the others as bands, and says so."""

    def test_a_million_steps_keep_the_late_ones_and_draw_the_rest_as_bands(self):
        with tempfile.TemporaryDirectory() as directory:
            transcript = Path(directory) / "million.jsonl"
            million_step_recording(transcript)
            page = write_page(transcript, directory)
            transcript.unlink()
            self.assertLess(page.stat().st_size, 1_000_000, "the page holds a bounded part")
            with Browser() as b:
                b.open(page)
                self.assertEqual(b.errors, [])
                self.assertEqual(mark_indexes(b, MARKS), MILLION_LATE)
                self.assertEqual(b.evaluate(LATE_ROWS_SHOWN + ".map(r => r[0])"), MILLION_LATE)
                self.assertEqual(
                    b.evaluate("document.getElementById('bound-note').textContent"),
                    "This match has 1000000 steps, more than the 20000 a page holds in full. It "
                    "holds 10 of them with their states (those late or out of range, with a cause, "
                    "a throw or a text note, or over the deadline or out of range in the replay) "
                    "and draws the other 999990 as 1000 bands, each a line from the least to the "
                    "most time of its steps; the histogram counts every step.")
                # a band's span in each panel (decision time, latency): one M a band
                self.assertEqual(b.evaluate("Array.from(document.querySelectorAll('#timeline .band'),"
                                            " p => p.getAttribute('d').split('M').length - 1)"),
                                 [1000, 1000])
                counted = b.evaluate("Array.from(document.querySelectorAll('#histogram .bar title'),"
                                     " t => +t.textContent.split(' ')[0]).reduce((a, c) => a + c, 0)")
                self.assertEqual(counted, MILLION, "the histogram counts every step")


def screenshot(transcript, picture):
    """The top of a report, down to the timeline's strip, as docs/match-report.md shows it."""
    with tempfile.TemporaryDirectory() as directory, Browser(width=1000, height=900) as b:
        b.open(write_page(transcript, directory))
        bottom = b.evaluate("document.getElementById('overview').getBoundingClientRect().bottom")
        b.screenshot(picture, clip={"x": 0, "y": 0, "width": 1000, "height": bottom + 12})


if __name__ == "__main__":
    MATCH_REPORT = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        SCRIPTED_REPLAY = sys.argv.pop(1)
    if len(sys.argv) == 4 and sys.argv[1] == "--screenshot":
        screenshot(sys.argv[3], sys.argv[2])
    else:
        unittest.main()
