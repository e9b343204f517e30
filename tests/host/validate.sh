#!/usr/bin/env bash
# The community validator (pluginval) at strictness 10 on one built bundle
# with one fixed random seed, in a home folder of its own and on a private
# display (it opens the editor; the editor tests' windows stay apart, and
# several runs go side by side). The validator is
# PLUGINVAL, or the copy in the shared tools folder beside the source tree;
# without one the test says so and counts as skipped (status 77).
#   validate.sh SOURCE_FOLDER BUNDLE SEED
set -euo pipefail
root=$1 bundle=$2 seed=$3
validator=${PLUGINVAL:-$root/../shared/tools/pluginval/pluginval}

if [ ! -x "$validator" ]; then
  echo "validator: skipped: no pluginval at $validator (PLUGINVAL=path names another)"
  exit 77
fi

unset DISPLAY
source "$root/scripts/display.sh"
start_private_display
output=$(mktemp -d "${TMPDIR:-/tmp}/ferrotone-pluginval.XXXXXX")
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$output"' EXIT
status=0
bash "$root/tests/host/in-own-home.sh" "$(dirname "$bundle")" \
  "$validator" --strictness-level 10 --validate-in-process --random-seed "$seed" \
  --timeout-ms 300000 --output-dir "$output" --validate "$bundle" >"$output/run.log" 2>&1 || status=$?
# Its whole report only when it fails.
if [ "$status" -ne 0 ]; then
  cat "$output/run.log"
  echo "validator: $(basename "$bundle") failed at seed $seed (status $status)"
  exit 1
fi
echo "validator: $(basename "$bundle") passed at strictness 10, seed $seed"
