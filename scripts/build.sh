#!/usr/bin/env bash
# Configures (once) and builds into build/: the targets given, or everything.
#   scripts/build.sh                                   everything (what the tests need too)
#   scripts/build.sh Ferrotone_All ferrotone-render    only those targets and what they need
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FERROTONE_BUILD_DIR:-$root/build}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" --parallel --target "$@"
else
  cmake --build "$build" --parallel
fi
