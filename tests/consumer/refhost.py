"""The reference host's side of the consumer tests: a playlist fixture read as the host reads it,
and a Linux path as Wine names it for a Windows program.
"""

import os


BLANKS = " \t\r"


def without_comment(line):
    """The line up to a comment after its text: a '#' with white space on both sides, or with
    the line's end after it. A '#' that touches another character is text ("Vol. #2")."""
    at = line.find("#")
    while at >= 0:
        if (at == 0 or line[at - 1] in BLANKS) and (at + 1 == len(line) or line[at + 1] in BLANKS):
            return line[:at]
        at = line.find("#", at + 1)
    return line


def read_fixture(path):
    """The tracks of a playlist fixture as the reference host reads it."""
    tracks = []
    with open(path, encoding="utf-8") as fixture:
        for raw in fixture:
            line = raw.strip(" \t\r\n")
            if not line or line.startswith("#"):
                continue
            line = without_comment(line).strip(BLANKS)
            if line == "[host]":
                continue
            if line == "[track]":
                tracks.append({"path": None, "media-path": None, "readable": True,
                               "media-info": True, "fields": {}})
                continue
            if not tracks:
                continue  # a [host] key
            key, _, value = line.partition("=")
            key, value = key.strip(BLANKS), value.strip(BLANKS)
            track = tracks[-1]
            if key in ("readable", "media-info"):
                track[key] = value == "yes"
            elif key in ("path", "media-path"):
                track[key] = value
            else:
                track["fields"][key] = value
    return tracks


def to_windows(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")
