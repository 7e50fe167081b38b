#!/usr/bin/env bash
# Builds the shipped DLL a second time, from a copy of the sources at another path and in another
# build folder, and checks that the result is byte for byte the DLL given: nothing of the time or
# the place of a build may end up in it.
# Usage: tests/reproducible-dll.sh SOURCE_DIR DLL
set -euo pipefail
source_dir=$1
shipped=$2
work=$(mktemp -d /tmp/brenvo-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/elsewhere/src"
(cd "$source_dir" && git ls-files -z 2>/dev/null || find . -type f -not -path './build/*' -print0) |
  (cd "$source_dir" && xargs -0 cp --parents -t "$work/elsewhere/src")
cmake -S "$work/elsewhere/src" -B "$work/other-build" -DCMAKE_BUILD_TYPE=Release \
  -DBRENVO_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$work/elsewhere/src/cmake/mingw-i686-dll.cmake" > /dev/null
cmake --build "$work/other-build" --target BrenvoExport -j2 > /dev/null
if cmp "$shipped" "$work/other-build/bin/BrenvoExport.dll"; then
  echo "reproducible: the second build is byte-identical ($(stat -c %s "$shipped") bytes)"
else
  echo "not reproducible: the DLL differs between two builds of the same sources" >&2
  exit 1
fi
