#!/usr/bin/env bash
# Makes the DLL the tests load older than what it is built from, as an edit in src/ would, then runs
# a test program's rebuild as a contributor does and checks that the DLL was built again: a test
# must never pass on a DLL older than its sources.
# Usage: tests/stale-dll-rebuilt.sh BUILD_DIR TEST_TARGET
set -euo pipefail
build_dir=$1
target=$2
loaded=$(readlink -f "$build_dir/bin/BrenvoExport.dll")
touch -d '2000-01-01 00:00:00' "$loaded"
cmake --build "$build_dir" --target "$target" > /dev/null
if [ "$(stat -c %Y "$loaded")" -lt "$(date -d '2001-01-01' +%s)" ]; then
  echo "stale: 'cmake --build $build_dir --target $target' left $loaded as it was" >&2
  exit 1
fi
echo "rebuilt: 'cmake --build $build_dir --target $target' built $loaded again"
