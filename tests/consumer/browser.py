"""Headless Chromium for the consumer tests: one run of it for a page's DOM or a screenshot, a
DevTools session over a pipe for a page that must stay open, and the pixels of a PNG it made.
"""

import base64
import json
import os
import select
import struct
import subprocess
import tempfile
import zlib

# As root Chromium needs --no-sandbox; the rest keep it off a network this machine does not have.
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars"]


class BrowserError(Exception):
    pass


def chromium(*options):
    """Runs Chromium once with a fresh profile and gives what it printed."""
    with tempfile.TemporaryDirectory() as profile:
        run = subprocess.run(["chromium", *FLAGS, "--user-data-dir=" + profile, *options],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=180)
    if run.returncode != 0:
        raise BrowserError("chromium failed with exit code %d" % run.returncode)
    return run.stdout.decode("utf-8")


class DevTools:
    """One Chromium with a fresh profile and one page, spoken to over --remote-debugging-pipe
    (messages are JSON texts ended by a zero byte; Chromium reads fd 3 and writes fd 4)."""

    REPLY_SECONDS = 60

    def __init__(self, *options):
        self.profile = tempfile.TemporaryDirectory()
        commands_in, self.commands = os.pipe()
        self.replies, replies_out = os.pipe()

        def give_child_its_pipes():
            # Copied out of the way first: either pipe may itself sit on fd 3 or 4.
            inbound, outbound = os.dup(commands_in), os.dup(replies_out)
            os.dup2(inbound, 3)
            os.dup2(outbound, 4)

        self.process = subprocess.Popen(
            ["chromium", *FLAGS, "--remote-debugging-pipe", "--user-data-dir=" + self.profile.name,
             *options, "about:blank"],
            preexec_fn=give_child_its_pipes, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(commands_in)
        os.close(replies_out)
        self.unread = b""
        self.last_id = 0
        self.events = []
        self.session = None
        try:
            target = self.call("Target.createTarget", {"url": "about:blank"}, browser=True)
            self.session = self.call("Target.attachToTarget",
                                     {"targetId": target["targetId"], "flatten": True},
                                     browser=True)["sessionId"]
        except BrowserError:
            self.close()
            raise

    def close(self):
        try:
            self.call("Browser.close", browser=True)
            self.process.wait(timeout=30)
        except (BrowserError, OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        finally:
            os.close(self.commands)
            os.close(self.replies)
            self.profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _message(self):
        while b"\0" not in self.unread:
            ready, _, _ = select.select([self.replies], [], [], self.REPLY_SECONDS)
            chunk = os.read(self.replies, 1 << 16) if ready else b""
            if not chunk:
                raise BrowserError("Chromium went silent or closed its pipe")
            self.unread += chunk
        message, _, self.unread = self.unread.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, browser=False):
        """Sends a command to the page (or to the browser) and gives its result."""
        self.last_id += 1
        command = {"id": self.last_id, "method": method, "params": params or {}}
        if not browser:
            command["sessionId"] = self.session
        os.write(self.commands, json.dumps(command).encode("utf-8") + b"\0")
        while True:
            message = self._message()
            if message.get("id") != self.last_id:
                self.events.append(message)
                continue
            if "error" in message:
                raise BrowserError("%s: %s" % (method, message["error"]))
            return message["result"]

    def wait_for(self, event):
        for index, message in enumerate(self.events):
            if message.get("method") == event:
                return self.events.pop(index)
        while True:
            message = self._message()
            if message.get("method") == event:
                return message
            self.events.append(message)

    def take(self, prefix):
        """The events received so far whose method starts with `prefix`, in order, taken out."""
        taken = [m for m in self.events if m.get("method", "").startswith(prefix)]
        self.events = [m for m in self.events if not m.get("method", "").startswith(prefix)]
        return taken

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, passed back as JSON."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot(self, background):
        """A PNG of the viewport over an RGBA background colour (alpha 0 to 1)."""
        red, green, blue, alpha = background
        self.call("Emulation.setDefaultBackgroundColorOverride",
                  {"color": {"r": red, "g": green, "b": blue, "a": alpha}})
        shot = self.call("Page.captureScreenshot", {"format": "png"})
        return base64.b64decode(shot["data"])


class VirtualClock:
    """The page's clock under the test's control: it stands still until run() lets it move, and
    then it does not move while a file is being read, so what the page does within a span of its
    own time does not depend on how busy the machine is."""

    def __init__(self, tools):
        self.tools = tools
        tools.call("Emulation.setVirtualTimePolicy", {"policy": "pause"})

    def run(self, milliseconds):
        self.tools.call("Emulation.setVirtualTimePolicy",
                        {"policy": "pauseIfNetworkFetchesPending", "budget": milliseconds})
        self.tools.wait_for("Emulation.virtualTimeBudgetExpired")


def pixel_rows(png):
    """The pixels of an 8-bit RGB or RGBA PNG, row by row, each a tuple of its channels."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, data, width, height, channels = 8, b"", 0, 0, 0
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            channels = {2: 3, 6: 4}.get(color, 0)
            if depth != 8 or channels == 0 or interlace != 0:
                raise ValueError("unexpected PNG form")
        elif kind == b"IDAT":
            data += body
        at += 12 + length
    raw = zlib.decompress(data)
    stride = width * channels
    rows, above = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            corner = above[i - channels] if i >= channels else 0
            line[i] = (line[i] + _predictor(kind, left, above[i], corner)) & 0xFF
        rows.append([tuple(line[i:i + channels]) for i in range(0, stride, channels)])
        above = line
    return rows


def _predictor(kind, left, up, corner):
    if kind == 0:
        return 0
    if kind == 1:
        return left
    if kind == 2:
        return up
    if kind == 3:
        return (left + up) // 2
    guess = left + up - corner  # Paeth
    near_left, near_up, near_corner = abs(guess - left), abs(guess - up), abs(guess - corner)
    if near_left <= near_up and near_left <= near_corner:
        return left
    return up if near_up <= near_corner else corner
