#!/usr/bin/env bash
# Builds the optimised tree and measures the editor in a real web view: page
# start-up (median of 10 openings) and the CPU of an open, idle editor with
# running meters. Starts a private Xvfb display when none is set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROTONE_BENCH_BUILD:-$root/build-release}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROTONE_ASSERTIONS=OFF
ninja -C "$build" ferrotone_editor_bench

source "$root/scripts/display.sh"
start_private_display

"$build/bin/ferrotone_editor_bench"
