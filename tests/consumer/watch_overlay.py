#!/usr/bin/env python3
"""The now-playing overlay as a viewer sees it.

A reference host with the real DLL (under Wine) plays the songs of a fixture on cues and keeps
nowplaying.xml in a folder; the overlay page lies beside it and stays open in headless Chromium,
read over the DevTools protocol. The page's clock is virtual: each change of the file is made
just after the page has read it, the least favourable moment, and the page then runs two seconds
of its own time, within which it must show the change. Every expected text comes from the
fixture. Runs inside a Wine session (tools/wine-session.sh), as CTest does.
Usage: watch_overlay.py --player EXE --playlist FILE --overlay HTML --work FOLDER [--picture PNG]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from browser import DevTools, VirtualClock, pixel_rows
from refhost import read_fixture, to_windows
from verdict import check, verdict

PICKUP_MS = 2000  # the page's own time a new file may take to show
VIEWPORT = {"width": 860, "height": 172, "deviceScaleFactor": 1, "mobile": False}
DARK = (18, 22, 31, 1)  # the picture's background: a dark scene behind the overlay
FIELDS = (("title", "TitleTrack"), ("artist", "ArtistTrack"), ("album", "TitleAlbum"))

# What a viewer sees: the state the page is in, the three texts, the text that is rendered (none
# of what a hidden part holds) and the card's box, to see that nothing moves.
SEEN = """JSON.stringify({
    state: document.documentElement.dataset.state,
    texts: ["title", "artist", "album"].map(id => document.getElementById(id).textContent),
    visible: document.body.innerText,
    box: (({x, y, width, height}) => [x, y, width, height])(
        document.querySelector(".card").getBoundingClientRect())
})"""

class Player:
    """The cued host: one line out for each cue, once the file is replaced."""

    def __init__(self, exe, playlist, folder):
        wine = os.environ.get("WINELOADER", "wine")
        self.process = subprocess.Popen(
            [wine, exe, to_windows(playlist), to_windows(folder)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            self.expect("ready")
        except RuntimeError:
            self.close()
            raise

    def expect(self, wanted):
        line = self.process.stdout.readline().decode("utf-8", "replace").rstrip("\r\n")
        if line != wanted:
            rest = self.process.stdout.read().decode("utf-8", "replace") if not line else ""
            raise RuntimeError("the player said %r, not %r %s" % (line, wanted, rest))

    def cue(self, cue):
        self.process.stdin.write((cue + "\n").encode("ascii"))
        self.process.stdin.flush()
        self.expect("done: " + cue)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class Reads:
    """The page's reads of nowplaying.xml, as the browser's network events show them."""

    STEP_MS = 50

    def __init__(self, tools, clock):
        tools.call("Network.enable")
        self.tools, self.clock = tools, clock
        self.addresses = []
        self.open = set()

    def _ended(self):
        ended = 0
        for event in self.tools.take("Network."):
            method, params = event["method"], event["params"]
            url = params.get("request", {}).get("url", "")
            if method == "Network.requestWillBeSent" and "/nowplaying.xml" in url:
                self.addresses.append(url)
                self.open.add(params["requestId"])
            elif method in ("Network.loadingFinished", "Network.loadingFailed"):
                ended += params["requestId"] in self.open
                self.open.discard(params["requestId"])
        return ended

    def wait_for_one(self):
        """Runs the page's clock in short steps until it has ended a read of the file."""
        self._ended()
        for _ in range(100):
            self.clock.run(self.STEP_MS)
            self.tools.evaluate("0")  # a round trip, so the step's events have come in
            if self._ended():
                return
        raise RuntimeError("the page has stopped reading nowplaying.xml")


def file_state(path):
    """What nowplaying.xml says: ("0", None) or ("1", title), read by an XML parser."""
    with open(path, "rb") as document:
        data = document.read()
    check(data[:2] == b"\xff\xfe", "nowplaying.xml does not start with FF FE")
    root = ElementTree.fromstring(data.decode("utf-16"))
    title = root.find("song/title")
    return root.get("playing"), (title.text or "").strip() if title is not None else None


def expected(track):
    texts = [track["fields"].get(field, "") for _, field in FIELDS]
    return {"state": "playing", "texts": texts, "visible": "\n".join(t for t in texts if t)}


def shown(tools):
    return json.loads(tools.evaluate(SEEN))


def check_shows(seen, wanted, step):
    for key, value in wanted.items():
        check(seen[key] == value, "%s: the overlay's %s is %r, not %r"
              % (step, key, seen[key], value))


def check_transparent(tools, step):
    """Over a clear background only the card has colour: the page's own corner stays clear."""
    rows = pixel_rows(tools.screenshot((0, 0, 0, 0)))
    alpha = [pixel[3] if len(pixel) == 4 else 255  # a PNG without alpha is opaque
             for pixel in (rows[0][0], rows[-1][-1], rows[len(rows) // 2][40])]
    check(alpha[:2] == [0, 0], "%s: the page's background is not transparent (corners' alpha "
          "%r)" % (step, alpha[:2]))
    check(alpha[2] > 0, "%s: the card is not drawn" % step)


def replace_file(path, data):
    """Puts other bytes at the file's place in one step, as the plug-in does, or removes it."""
    if data is None:
        os.remove(path)
        return
    with open(path + ".new", "wb") as replacement:
        replacement.write(data)
    os.replace(path + ".new", path)


def check_bad_files(tools, reads, clock, path, wanted):
    """A read that fails or a file that is not a whole now-playing document keeps what is shown."""
    with open(path, "rb") as document:
        whole = document.read()
    half = len(whole) // 2 & ~1
    cases = [
        ("the file is missing", None),
        ("the file is empty", b""),
        ("the file ends inside a character", whole[:half + 1]),
        ("the file ends inside an element", whole[:half]),
        ("another XML document", b"\xff\xfe" + "<playlist version=\"1\"/>\n".encode("utf-16-le")),
        ("the playing form without a song", b"\xff\xfe" + "<now_playing playing=\"1\"/>\n"
         .encode("utf-16-le")),
    ]
    for step, data in cases:
        reads.wait_for_one()
        replace_file(path, data)
        clock.run(PICKUP_MS)
        check_shows(shown(tools), wanted, step)
    replace_file(path, whole)


def overlay_folder(args):
    """A fresh work folder with the overlay page in it: the page's address and the path of the
    nowplaying.xml beside it."""
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    shutil.copy(args.overlay, args.work)
    page = "file://" + os.path.abspath(os.path.join(args.work, os.path.basename(args.overlay)))
    return page, os.path.join(args.work, "nowplaying.xml")


def open_page(tools, address):
    """Opens the page at the source's size on a virtual clock that stands still; gives the
    clock and the page's reads of the file."""
    tools.call("Emulation.setDeviceMetricsOverride", VIEWPORT)
    clock = VirtualClock(tools)
    reads = Reads(tools, clock)
    tools.call("Page.navigate", {"url": address})
    return clock, reads


def run(args):
    tracks = read_fixture(args.playlist)
    page, now_playing = overlay_folder(args)

    player = Player(args.player, args.playlist, args.work)
    try:
        with DevTools("--allow-file-access-from-files") as tools:
            clock, reads = open_page(tools, page)

            reads.wait_for_one()
            player.cue("play 0")
            check(file_state(now_playing) == ("1", tracks[0]["fields"]["TitleTrack"]),
                  "the first song's file says %r" % (file_state(now_playing),))
            clock.run(PICKUP_MS)
            first = shown(tools)
            check_shows(first, expected(tracks[0]), "the first song")
            check_transparent(tools, "the first song")
            if args.picture:
                with open(args.picture, "wb") as picture:
                    picture.write(tools.screenshot(DARK))

            reads.wait_for_one()
            player.cue("stop")
            check(file_state(now_playing) == ("0", None), "after stop the file is not the "
                  "not-playing form: %r" % (file_state(now_playing),))
            clock.run(PICKUP_MS)
            stopped = shown(tools)
            check_shows(stopped, {"state": "stopped", "visible": "Not playing"}, "after stop")

            boxes = [("after stop", stopped["box"])]
            for index in range(1, len(tracks)):
                step = "song %d" % (index + 1)
                reads.wait_for_one()
                player.cue("play %d" % index)
                clock.run(PICKUP_MS)
                seen = shown(tools)
                check_shows(seen, expected(tracks[index]), step)
                boxes.append((step, seen["box"]))
            for step, box in boxes:
                check(box == first["box"], "%s: the card moved or changed size from %r to %r"
                      % (step, first["box"], box))

            check_bad_files(tools, reads, clock, now_playing, expected(tracks[-1]))

            reads.wait_for_one()
            player.cue("quit")
            check(file_state(now_playing)[0] == "0", "the player closed, the file plays on")
            clock.run(PICKUP_MS)
            check_shows(shown(tools), {"state": "stopped"}, "after the player closed")
            addresses = reads.addresses
            check(len(set(addresses)) == len(addresses), "the page asked %d times for only %d "
                  "addresses (the first: %s), so a cache may answer"
                  % (len(addresses), len(set(addresses)), addresses[:1]))
    finally:
        player.close()
    return len(tracks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--player", "--playlist", "--overlay", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--picture")
    args = parser.parse_args()
    songs = run(args)
    return verdict("overlay: %d songs, stop and close" % songs)


if __name__ == "__main__":
    sys.exit(main())
