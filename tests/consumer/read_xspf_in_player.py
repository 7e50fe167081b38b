#!/usr/bin/python3
"""The XSPF export as a media player reads it.

Exports a playlist of absolute POSIX paths through the real DLL (the reference host's demo, under
Wine), gives the file the extension players recognise (.xspf) and has the player library's own
XSPF reader parse it. Every item must name its path's file URI and carry the host's title, artist,
album and duration exactly. Runs inside a Wine session (tools/wine-session.sh), as CTest does,
with Debian's python3 and its player binding.
Usage: read_xspf_in_player.py --refhost EXE --playlist FILE --work FOLDER
"""

import argparse
import os
import shutil
import sys
import time
import urllib.parse

import vlc

from read_exports import export
from refhost import read_fixture
from verdict import check, verdict

PARSE_SECONDS = 30


def parsed(media, flags):
    """Waits for a parse started with `flags` to end; gives its status."""
    media.parse_with_options(flags, PARSE_SECONDS * 1000)
    deadline = time.monotonic() + PARSE_SECONDS
    while media.get_parsed_status() == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    return media.get_parsed_status()


def path_of(uri):
    """The local path a file URI names, or None for any other URI."""
    parts = urllib.parse.urlsplit(uri)
    if parts.scheme != "file" or parts.netloc or parts.query or parts.fragment:
        return None
    return urllib.parse.unquote(parts.path)


def read_items(playlist):
    instance = vlc.Instance(["--intf=dummy", "--no-video", "--quiet"])
    media = instance.media_new_path(playlist)
    status = parsed(media, vlc.MediaParseFlag.local)
    check(status == vlc.MediaParsedStatus.done, "the player did not read the playlist: %s" % status)
    items = []
    subitems = media.subitems()
    for index in range(subitems.count()):
        item = subitems.item_at_index(index)
        # The player gives an item's duration once the item itself was looked at; the files do
        # not exist, so that look fails and the playlist's values stay.
        parsed(item, vlc.MediaParseFlag.local)
        items.append({"uri": item.get_mrl(), "title": item.get_meta(vlc.Meta.Title),
                      "artist": item.get_meta(vlc.Meta.Artist),
                      "album": item.get_meta(vlc.Meta.Album), "duration": item.get_duration()})
    return items


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--refhost", "--playlist", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    tracks = [track for track in read_fixture(args.playlist) if track["path"] is not None]
    folder = export(args)
    playlist = os.path.join(folder, "Playlist.xspf")
    shutil.copy(os.path.join(folder, "Playlist.xml"), playlist)
    items = read_items(playlist)
    check(len(items) == len(tracks), "the player lists %d items for %d tracks"
          % (len(items), len(tracks)))
    for number, (item, track) in enumerate(zip(items, tracks), 1):
        check(path_of(item["uri"]) == track["path"], "item %d names %r, not the file %r"
              % (number, item["uri"], track["path"]))
        if not track["readable"]:
            check(item["artist"] is None and item["album"] is None,
                  "item %d without tags shows %r" % (number, item))
            continue
        fields = track["fields"]
        seen = (item["title"], item["artist"], item["album"], item["duration"])
        # The player keeps no empty meta value: an empty album reads as none.
        wanted = (fields["TitleTrack"], fields["ArtistTrack"], fields["TitleAlbum"] or None,
                  int(fields["DurationMS"]))
        check(seen == wanted, "item %d shows %r, not %r" % (number, seen, wanted))
    return verdict("player: %d items" % len(items))


if __name__ == "__main__":
    sys.exit(main())
