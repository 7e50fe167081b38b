"""The reference host's side of the consumer tests: a playlist fixture read as the host reads it,
and a Linux path as Wine names it for a Windows program.
"""

import os


def read_fixture(path):
    """The tracks of a playlist fixture as the reference host reads it."""
    tracks = []
    with open(path, encoding="utf-8") as fixture:
        for raw in fixture:
            line = raw.strip(" \t\r\n")
            if not line or line.startswith("#") or line == "[host]":
                continue
            if line == "[track]":
                tracks.append({"path": None, "media-path": None, "readable": True,
                               "media-info": True, "fields": {}})
                continue
            if not tracks:
                continue  # a [host] key
            key, _, value = line.partition("=")
            key, value = key.strip(" \t\r"), value.strip(" \t\r")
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
