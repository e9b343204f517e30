#!/usr/bin/env bash
# Builds the optimised tree and measures the editor in a real web view: page
# start-up (median of 10 openings, and the Standalone's launch to its first
# frame with the panel), the descriptors around 21 openings, and the CPU of an
# open editor by process, shown and hidden, for each programme played through
# it (--programmes silence,steady,moving, the default: silence, a steady tone,
# pink noise swinging 30 dB three times a second); then
# sessions of several instances in one process (--instances 1,4,16, the
# default): each editor's time to its panel, PSS by process role and CPU,
# shown, hidden and 15 s after all were hidden. After the programmes, in the
# same editor's web view: the engine's own floor (benchmarks/webview/
# floor.html), the panel's moving frame filled plainly (areas.html) and the
# panel's moving parts alone (least.html). Starts a private Xvfb display
# when none is set. The same pages, the web process by thread and what the
# engine copies to the window per frame, in a bare web view of the same
# engine: benchmarks/webview/bare_view.py.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROTONE_BENCH_BUILD:-$root/build-release}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROTONE_ASSERTIONS=OFF
ninja -C "$build" ferrotone_editor_bench Ferrotone_Standalone

source "$root/scripts/display.sh"
start_private_display

echo "cpu model: $(lscpu | sed -n 's/^Model name: *//p')"
"$build/bin/ferrotone_editor_bench" "$build/Ferrotone_artefacts/Release/Standalone/Ferrotone" "$@"
