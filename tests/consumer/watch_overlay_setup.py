#!/usr/bin/env python3
"""The now-playing overlay's setup mode as a streamer sees it, and that viewers never see it.

The cued player (the real DLL under Wine) keeps nowplaying.xml in a folder with the overlay page
beside it, open in headless Chromium as nowplaying-overlay.html?setup on a virtual clock, as in
watch_overlay.py. The panel under the card must name the file the page reads, the time of the
last read and what it found: the song, the not-playing form, or the likely cause of a read that
failed (no file yet, a file that is not a now-playing document). A Chromium that may not read
local files must be told the switch it lacks in setup mode, and show nothing at all without it.
Runs inside a Wine session (tools/wine-session.sh), as CTest does.
Usage: watch_overlay_setup.py --player EXE --playlist FILE --overlay HTML --work FOLDER
"""

import argparse
import json
import os
import sys

from browser import DevTools
from refhost import read_fixture
from verdict import check, verdict
from watch_overlay import PICKUP_MS, Player, open_page, overlay_folder, replace_file

# What the panel says, the state and the texts a viewer sees, and the page's own clock as
# seconds of its day.
SEEN = """JSON.stringify({
    panel: document.getElementById("setup") !== null,
    file: (document.getElementById("setup-file") || {}).textContent,
    read: (document.getElementById("setup-read") || {}).textContent,
    cause: (document.getElementById("setup-cause") || {}).textContent,
    state: document.documentElement.dataset.state,
    visible: document.body.innerText,
    now: (d => d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds())(new Date())
})"""

def shown(tools):
    return json.loads(tools.evaluate(SEEN))


def seconds_of_day(text):
    hours, minutes, seconds = (int(part) for part in text.split(":"))
    return hours * 3600 + minutes * 60 + seconds


def check_panel(tools, step, state, read, cause):
    """The panel after the page has run PICKUP_MS: `read` and `cause` begin the texts it shows,
    and its last read was made within that time."""
    seen = shown(tools)
    check(seen["panel"], "%s: setup mode shows no panel" % step)
    if not seen["panel"]:
        return seen
    check(seen["state"] == state,
          "%s: the page's state is %r, not %r" % (step, seen["state"], state))
    prefix = "Last read at "
    stamp = seen["read"][len(prefix):len(prefix) + 8] if seen["read"].startswith(prefix) else ""
    if check(len(stamp) == 8 and stamp[2] == ":" and stamp[5] == ":",
             "%s: the panel names no time of the last read: %r" % (step, seen["read"])):
        age = (seen["now"] - seconds_of_day(stamp)) % 86400
        check(age <= PICKUP_MS // 1000, "%s: the last read shown (%s) is %d s old" %
              (step, stamp, age))
    check(seen["read"][len(prefix) + 8:].startswith(": " + read),
          "%s: the panel says %r, not %r" % (step, seen["read"], read))
    check(seen["cause"].startswith(cause), "%s: the cause shown is %r, not %r..." %
          (step, seen["cause"], cause))
    return seen


def run(args):
    tracks = read_fixture(args.playlist)
    page, now_playing = overlay_folder(args)
    title = tracks[0]["fields"]["TitleTrack"]

    player = Player(args.player, args.playlist, args.work)
    try:
        with DevTools("--allow-file-access-from-files") as tools:
            clock, reads = open_page(tools, page + "?setup")

            # The player has started; no song has played, so no file is there yet.
            reads.wait_for_one()
            clock.run(PICKUP_MS)
            seen = check_panel(tools, "before the first song", "waiting", "failed.",
                               "There is no nowplaying.xml beside this page")
            check(seen["file"] == os.path.abspath(now_playing), "the panel names the file %r, "
                  "not %r" % (seen["file"], os.path.abspath(now_playing)))

            reads.wait_for_one()
            player.cue("play 0")
            clock.run(PICKUP_MS)
            check_panel(tools, "the first song", "playing", "playing \u201c%s\u201d (written 20"
                        % title, "")

            with open(now_playing, "rb") as document:
                song = document.read()
            for step, data, cause in [
                ("another XML document", b"\xff\xfe" + "<playlist version=\"1\"/>\n"
                 .encode("utf-16-le"), "nowplaying.xml is not a now-playing document: its root "
                 "element is <playlist>"),
                ("an empty file", b"", "nowplaying.xml is empty."),
                ("a file cut inside an element", song[:len(song) // 2 & ~1],
                 "nowplaying.xml is not a whole XML document"),
            ]:
                reads.wait_for_one()
                replace_file(now_playing, data)
                clock.run(PICKUP_MS)
                check_panel(tools, step, "playing", "failed; the card keeps what it showed.", cause)
            replace_file(now_playing, song)

            reads.wait_for_one()
            player.cue("stop")
            clock.run(PICKUP_MS)
            check_panel(tools, "after stop", "stopped", "not playing (written 20", "")

        # A browser that may not read local files: the streamer is told the switch; a viewer
        # sees nothing, as before.
        with DevTools() as tools:
            clock, _ = open_page(tools, page + "?setup")
            clock.run(PICKUP_MS)
            check_panel(tools, "a browser that reads no local file", "waiting", "failed.",
                        "This browser may not read files beside a page opened from disk. "
                        "Chromium needs the switch --allow-file-access-from-files")
            tools.call("Page.navigate", {"url": page})
            clock.run(PICKUP_MS)
            seen = shown(tools)
            check(not seen["panel"] and seen["visible"] == "" and seen["state"] == "waiting",
                  "without ?setup a browser that reads no local file shows %r (panel %r, state "
                  "%r)" % (seen["visible"], seen["panel"], seen["state"]))
    finally:
        player.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--player", "--playlist", "--overlay", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    run(args)
    return verdict("overlay setup mode")


if __name__ == "__main__":
    sys.exit(main())
