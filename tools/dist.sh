#!/usr/bin/env bash
# Packs what a user downloads into OUT_DIR/BrenvoExport-VERSION.zip: the DLL, LICENSE, the sample
# style sheet, the now-playing overlay and the user guide. Every text gets CRLF line ends, the two a
# user edits as well as the two a user reads (the repository keeps LF; Notepad before Windows 10
# 1809 shows LF text as one long line), and the guide the version it describes in place of
# @BRENVO_VERSION@. The zip's bytes depend only on the commit.
# Usage: tools/dist.sh VERSION DLL OUT_DIR
set -euo pipefail

version=$1
dll=$(realpath "$2")
out=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/.." && pwd)
package=BrenvoExport-$version
stage=$(mktemp -d /tmp/brenvo-dist.XXXXXX)
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/$package" "$out"
cp "$dll" "$stage/$package/"
for text in LICENSE docs/UserGuide.txt examples/style.css examples/nowplaying-overlay.html; do
  sed "s/@BRENVO_VERSION@/$version/g; s/\r*\$/\r/" "$root/$text" \
    >"$stage/$package/$(basename "$text")"
done
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)
touch -d "@$stamp" "$stage/$package" "$stage/$package"/*
rm -f "$out/$package.zip"
(cd "$stage" && TZ=UTC zip -X -q -r "$out/$package.zip" "$package")
echo "$out/$package.zip"
