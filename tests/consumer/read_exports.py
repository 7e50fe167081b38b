#!/usr/bin/env python3
"""The two playlist exports as their readers see them.

Exports the sample playlist through the real DLL (the reference host's demo, under Wine), then
opens the XHTML page from disk in headless Chromium with the sample style sheet beside it and
reads the XSPF file back with a standard XML parser. Every expected text comes from the
playlist fixture itself. Runs inside a Wine session (tools/wine-session.sh), as CTest does.
With --picture it leaves a picture of the styled page there (the README's).
Usage: read_exports.py --refhost EXE --playlist FILE --style CSS --work FOLDER [--picture PNG]
"""

import argparse
import html.parser
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from browser import chromium, pixel_rows
from refhost import read_fixture, to_windows
from verdict import check, verdict

XSPF = "{http://xspf.org/ns/0/}"
CELLS = ["TrackNumber", "Title", "Artist", "Album", "Length", "FilePath"]
PAGE_BACKGROUND = (0xF3, 0xF1, 0xEC)  # html's background in examples/style.css
PICTURE_SIZE = "1200,580"  # the whole table of the sample playlist and its margins

def export(args):
    """Runs the demo host, which chooses both exports and answers No; gives its output folder."""
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    wine = os.environ.get("WINELOADER", "wine")
    run = subprocess.run([wine, args.refhost, "--playlist", to_windows(args.playlist),
                          "--out", to_windows(args.work)],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if run.returncode != 0:
        sys.exit("the demo host failed:\n" + run.stdout.decode("utf-8", "replace"))
    for name in ("Playlist.xml", "Playlist.xhtml"):
        if not os.path.isfile(os.path.join(args.work, name)):
            sys.exit("the demo host left no " + name)
    return args.work


class Rows(html.parser.HTMLParser):
    """The table rows of a page: each row's class and its cells' classes and texts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None
        self.parsererror = False
        self.root_namespace = None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "html" and self.root_namespace is None:
            self.root_namespace = attributes.get("xmlns")
        elif tag == "parsererror":
            self.parsererror = True
        elif tag == "tr":
            self.rows.append({"class": attributes.get("class"), "cells": []})
        elif tag == "td" and self.rows:
            self.cell = [attributes.get("class"), ""]
            self.rows[-1]["cells"].append(self.cell)

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data


def expected_rows(tracks):
    rows = []
    for index, track in enumerate(tracks):
        if track["path"] is None or not track["readable"] or not track["media-info"]:
            continue
        fields = track["fields"]
        milliseconds = fields.get("DurationMS", "")
        texts = [fields.get("TrackNumber", ""), fields.get("TitleTrack", ""),
                 fields.get("ArtistTrack", ""), fields.get("TitleAlbum", ""),
                 milliseconds[:-3] if len(milliseconds) > 3 else "",
                 track["media-path"] or track["path"]]
        rows.append({"class": "Row_odd" if index % 2 == 0 else "Row_even",
                     "cells": [[name, text] for name, text in zip(CELLS, texts)]})
    return rows


def formatted_text(value, depth):
    """A text item as the file writes it: on its own line one TAB deeper than its element."""
    closing = "\n" + "\t" * depth
    return ("\n" + "\t" * (depth + 1) + value + closing) if value else closing


def check_page(folder, style, tracks, picture_path):
    shutil.copy(style, os.path.join(folder, "style.css"))
    page = "file://" + os.path.abspath(os.path.join(folder, "Playlist.xhtml"))
    rows = Rows()
    rows.feed(chromium("--dump-dom", page))
    check(not rows.parsererror, "Chromium reports an XML parse error in the page")
    check(rows.root_namespace == "http://www.w3.org/1999/xhtml",
          "the page was not read as XHTML (root namespace %r)" % rows.root_namespace)
    expected = expected_rows(tracks)
    check(len(rows.rows) == len(expected),
          "the page shows %d rows, the playlist has %d readable entries"
          % (len(rows.rows), len(expected)))
    for number, (seen, wanted) in enumerate(zip(rows.rows, expected), 1):
        check(seen["class"] == wanted["class"], "row %d has class %r, not %r"
              % (number, seen["class"], wanted["class"]))
        cells = [[name, formatted_text(text, 4)] for name, text in wanted["cells"]]
        check(seen["cells"] == cells, "row %d shows %r, not %r" % (number, seen["cells"], cells))

    # The style sheet was read as CSS: the page's corner has its background, not white.
    shot = os.path.join(folder, "page.png")
    chromium("--window-size=800,600", "--screenshot=" + shot, page)
    with open(shot, "rb") as picture:
        corner = pixel_rows(picture.read())[0][4][:3]
    check(corner == PAGE_BACKGROUND, "the style sheet did not apply (corner %r)" % (corner,))
    if picture_path:
        chromium("--window-size=" + PICTURE_SIZE, "--screenshot=" + os.path.abspath(picture_path),
                 page)
    return len(rows.rows)


def check_xspf(folder, tracks):
    tree = ElementTree.parse(os.path.join(folder, "Playlist.xml"))
    playlist = tree.getroot()
    check(playlist.tag == XSPF + "playlist" and playlist.get("version") == "1",
          "the root is %r, version %r" % (playlist.tag, playlist.get("version")))
    check([child.tag for child in playlist] == [XSPF + "trackList"],
          "the playlist holds more than its trackList")
    written = playlist.findall(XSPF + "trackList/" + XSPF + "track")
    listed = [track for track in tracks if track["path"] is not None]
    check(len(written) == len(listed),
          "%d tracks written for %d entries with a path" % (len(written), len(listed)))
    for number, (element, track) in enumerate(zip(written, listed), 1):
        values = [("location", track["path"])]
        if track["readable"] and track["media-info"]:
            fields = track["fields"]
            values += [(name, fields.get(field, "")) for name, field in
                       (("album", "TitleAlbum"), ("creator", "ArtistTrack"),
                        ("title", "TitleTrack"), ("trackNum", "TrackNumber"),
                        ("duration", "DurationMS"))]
        # Players take an element's text as it stands: the values must be exact, with no blanks.
        seen = [(child.tag[len(XSPF):], child.text or "") for child in element]
        check(seen == values, "track %d holds %r, not %r" % (number, seen, values))
    return len(written)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--refhost", "--playlist", "--style", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--picture")
    args = parser.parse_args()
    tracks = read_fixture(args.playlist)
    folder = export(args)
    rows = check_page(folder, args.style, tracks, args.picture)
    written = check_xspf(folder, tracks)
    return verdict("page: %d rows; XSPF: %d tracks" % (rows, written))


if __name__ == "__main__":
    sys.exit(main())
