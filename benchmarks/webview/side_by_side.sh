#!/usr/bin/env bash
# Two pages (or one page with two scripts) measured at the same time in two
# bare views side by side on one display, so that a machine whose speed
# drifts from one minute to the next weighs on both alike. The views swap
# sides each round, since one side of the screen may run a little cheaper;
# average both sides.
#   side_by_side.sh ROUNDS "A.html [A.js]" "B.html [B.js]"
# Environment: DISPLAY (an X server of at least 2224 px across), SPAN
# (measured span, 20), WARM_UP (seconds before it, 15), PROGRAMME (moving).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=$1 a=$2 b=$3

measure() {
  local page script
  read -r page script <<< "$1"
  WINDOW_X=$2 WARM_UP=${WARM_UP:-15} /usr/bin/python3 "$here/bare_view.py" "$page" "${PROGRAMME:-moving}" "${SPAN:-20}" ${script:+"$script"} 2>/dev/null \
    | sed -nE 's/.*: ([0-9.]+) % of one core.*WebKitWebProces ([0-9.]+) %, ui ([0-9.]+) %.*/tree \1  web \2  ui \3/p; s/.*window: ([0-9.]+) frames\/s, ([0-9.]+) rectangles\/s, ([0-9]+) px.*/\1 frames\/s  \2 rectangles\/s  \3 px/p' \
    | paste -sd ' '
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
  if (( round % 2 )); then xa=0 xb=1200; else xa=1200 xb=0; fi
  measure "$a" "$xa" > "$out/a" &
  measure "$b" "$xb" > "$out/b" &
  wait
  echo "round $round  A (x $xa): $(cat "$out/a")  |  B (x $xb): $(cat "$out/b")"
done
