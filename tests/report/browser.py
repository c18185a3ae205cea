"""A headless Chromium driven through its DevTools protocol over a pipe: no
driver program and no port, only the browser and the standard library.

    with Browser() as b:
        b.open(path)                      # waits for the load event
        b.evaluate("document.title")      # a JavaScript value
        b.click_element("#next")          # a real click at its centre
        b.errors                          # script errors and console errors
        b.requests                        # every address the page asked for
"""
import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

# Flags that keep a test browser to itself: no network of its own, no
# first-run work, no profile but a fresh empty one.
FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--remote-debugging-pipe",
]
TIMEOUT_S = 30


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, binary=None, width=1100, height=900):
        self.binary = binary or os.environ.get("CHROMIUM") or shutil.which("chromium")
        if not self.binary:
            raise BrowserError("chromium not found")
        self.size = (width, height)
        self.errors = []
        self.requests = []
        self._next_id = 0
        self._buffer = b""
        self._events = []

    # ---- the process and the pipe -----------------------------------------

    def __enter__(self):
        self._profile = tempfile.mkdtemp(prefix="report-browser-")
        flags = FLAGS + ["--user-data-dir=" + self._profile]
        if os.geteuid() == 0:  # Chromium refuses to run as root inside its sandbox
            flags.append("--no-sandbox")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def child_pipes():  # the protocol's fixed descriptors: 3 in, 4 out
            read_end = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)  # clear of 3 and 4
            write_end = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self._process = subprocess.Popen(
            [self.binary] + flags + ["about:blank"], preexec_fn=child_pipes, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        target = self._command("Target.createTarget", {"url": "about:blank"})["targetId"]
        self._session = self._command(
            "Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": self.size[0], "height": self.size[1], "deviceScaleFactor": 1,
            "mobile": False})
        return self

    def __exit__(self, *exc):
        try:
            self._command("Browser.close")
        except (BrowserError, OSError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self._profile, ignore_errors=True)

    def _write(self, message):
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")

    def _read(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise BrowserError("no answer from the browser")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise BrowserError("the browser went away")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def _command(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._write(message)
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            answer = self._read(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(method + ": " + answer["error"].get("message", ""))
                return answer.get("result", {})
            self._note(answer)

    def _note(self, event):
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.errors.append(details.get("exception", {}).get("description") or details["text"])
        elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
            self.errors.append(" ".join(str(a.get("value", a.get("description")))
                                        for a in params["args"]))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.errors.append(params["entry"]["text"])
        elif method == "Network.requestWillBeSent":
            self.requests.append(params["request"]["url"])
        elif method:
            self._events.append(method)

    # ---- what tests use -----------------------------------------------------

    def send(self, method, params=None):
        return self._command(method, params, self._session)

    def open(self, path):
        self._events.clear()
        self.requests.clear()
        self.send("Page.navigate", {"url": Path(path).resolve().as_uri()})
        deadline = time.monotonic() + TIMEOUT_S
        while "Page.loadEventFired" not in self._events:
            self._note(self._read(deadline))

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError(expression + ": " + result["exceptionDetails"]["text"])
        return result["result"].get("value")

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "buttons": 1, "clickCount": 1})

    def click_element(self, selector):
        """Scrolls the element into view and clicks the centre of its box."""
        box = self.evaluate(
            "(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});"
            " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"
            % json.dumps(selector))
        self.click(*box)

    KEY_CODES = {"ArrowLeft": 37, "ArrowRight": 39}

    def press(self, key):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": key,
                "windowsVirtualKeyCode": self.KEY_CODES[key]})

    def screenshot(self, path, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=1)
        Path(path).write_bytes(base64.b64decode(self.send("Page.captureScreenshot", params)["data"]))
