#!/usr/bin/env bash
# Builds everything and runs every test (C++, host loading, page).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FERROTONE_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# The web view and the hosted editors need a display; start a private one.
if [ -z "${DISPLAY:-}" ]; then
  display=":$(( 90 + RANDOM % 100 ))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
fi

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
