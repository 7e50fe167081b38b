#!/usr/bin/env python3
"""The zip a user downloads, as an unzip program reads it: packed twice by tools/dist.sh into
folders of their own, it must be byte for byte the same both times and hold exactly the DLL,
LICENSE, the sample style sheet, the overlay and the user guide in one folder named with the
version; the DLL as it is, LICENSE, the guide, the style sheet and the overlay as their text in
the repository with CRLF line ends and no lone LF or CR, the guide with the version it describes
written in.
Usage: read_dist_zip.py --root SOURCE_DIR --dll DLL --version VERSION --work FOLDER
"""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile

from verdict import check, verdict


def pack(args, folder):
    run = subprocess.run([os.path.join(args.root, "tools", "dist.sh"), args.version, args.dll,
                          folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    if run.returncode != 0:
        sys.exit("tools/dist.sh failed:\n" + run.stdout.decode("utf-8", "replace"))
    with open(os.path.join(folder, "BrenvoExport-%s.zip" % args.version), "rb") as packed:
        return packed.read()


def read(path):
    with open(path, "rb") as source:
        return source.read()


def check_crlf(name, shipped, source):
    lines = shipped.split(b"\r\n")
    check(lines[-1] == b"", "%s does not end with CRLF" % name)
    check(not any(b"\n" in line or b"\r" in line for line in lines),
          "%s holds a line end other than CRLF" % name)
    check(shipped.replace(b"\r\n", b"\n") == source,
          "%s is not the repository's text with CRLF line ends" % name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--root", "--dll", "--version", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    first = pack(args, os.path.join(args.work, "first"))
    check(pack(args, os.path.join(args.work, "second")) == first,
          "two packings of the same commit differ")

    folder = "BrenvoExport-%s/" % args.version
    as_they_are = {"BrenvoExport.dll": args.dll}
    with_crlf = {"LICENSE": os.path.join(args.root, "LICENSE"),
                 "UserGuide.txt": os.path.join(args.root, "docs", "UserGuide.txt"),
                 "style.css": os.path.join(args.root, "examples", "style.css"),
                 "nowplaying-overlay.html": os.path.join(args.root, "examples",
                                                         "nowplaying-overlay.html")}
    zip_path = os.path.join(args.work, "first", "BrenvoExport-%s.zip" % args.version)
    with zipfile.ZipFile(zip_path) as packed:
        names = sorted(packed.namelist())
        check(names == sorted([folder] + [folder + name for name in [*as_they_are, *with_crlf]]),
              "the zip holds %r" % names)

        def entry(name):
            return packed.read(folder + name) if folder + name in names else b""

        for name, source in as_they_are.items():
            check(entry(name) == read(source), "%s is not the file it was packed from" % name)
        placeholder = b"@BRENVO_VERSION@"
        for name, source in with_crlf.items():
            check_crlf(name, entry(name), read(source).replace(placeholder, args.version.encode()))
        guide = entry("UserGuide.txt")
        check(b"describes Brenvo Export " + args.version.encode() + b"," in guide and
              placeholder not in guide, "the guide does not name the version %s" % args.version)
        check(entry("LICENSE").startswith(
            b"MIT License\r\n\r\nCopyright (c) 2026 the Brenvo Export authors\r\n"),
            "LICENSE does not begin with the MIT licence's title and the copyright line")

    return verdict("zip: %d entries" % len(names))


if __name__ == "__main__":
    sys.exit(main())
