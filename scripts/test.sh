#!/usr/bin/env bash
# Builds everything and runs every test (C++, host loading, page), then the
# C++ tests under AddressSanitizer + UBSan.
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
  for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
fi

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"

# Every C++ test again under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/), stopping at the first report. FERROTONE_SANITIZE=0 skips it.
if [ "${FERROTONE_SANITIZE:-1}" != 0 ]; then
  "$root/scripts/sanitize.sh" asan
fi
