#!/usr/bin/env bash
# Builds everything and runs every test (C++, host loading, editor, page), then the
# C++ tests under AddressSanitizer + UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FERROTONE_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# The web view and the hosted editors need a display.
source "$root/scripts/display.sh"
start_private_display

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"

# Every C++ test again under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/), stopping at the first report. FERROTONE_SANITIZE=0 skips it.
if [ "${FERROTONE_SANITIZE:-1}" != 0 ]; then
  "$root/scripts/sanitize.sh" asan
fi
