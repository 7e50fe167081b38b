#!/usr/bin/env bash
# Remakes the pictures the README shows: the styled playlist page and the now-playing overlay as
# the consumer tests take them in Chromium, and the configuration dialog as the plug-in shows it
# in the reference host. They run in a Wine prefix of their own that holds Wine's own fonts
# (Tahoma for dialogs, Marlett for the caption buttons) as a Windows system has them; the tests'
# prefix keeps what a fresh one has. Usage: tools/pictures.sh WINE_BUILD PREFIX_DIR DOCS_DIR
set -euo pipefail

build=$(realpath "$1")
prefix=$(realpath -m "$2")
docs=$(realpath "$3")
root=$(cd "$(dirname "$0")/.." && pwd)
session=("$root/tools/wine-session.sh" "$prefix")

if [ ! -f "$prefix/.fonts-complete" ]; then
  "${session[@]}" true
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
  touch "$prefix/.fonts-complete"
fi

"${session[@]}" ctest --test-dir "$build" --output-on-failure \
  -R '^consumer\.(ExportsReadBackByBrowserAndXmlParser|NowPlayingOverlayFollowsThePlayer)$'
"${session[@]}" /usr/lib/wine/wine64 "$build/bin/config_dialog_picture.exe" \
  "Z:${build//\//\\}\\config-dialog.ppm"
"$root/tools/ppm-to-png.py" "$build/config-dialog.ppm" "$build/config-dialog.png"

for picture in playlist-page nowplaying-overlay config-dialog; do
  cp "$build/$picture.png" "$docs/$picture.png"
  echo "pictures: $docs/$picture.png"
done
