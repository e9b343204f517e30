#!/usr/bin/env bash
# The main job: builds the plug-in's formats and the two tools (nothing else:
# the tests, benchmarks and hosting library are left to scripts/test.sh) and
# renders a generated test programme through the plug-in, as a host renders
# offline.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FERROTONE_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" Ferrotone_All ferrotone-render ferrotone-signal

out="$build/demo"
mkdir -p "$out"
[ -f "$out/input.wav" ] || "$build/bin/ferrotone-signal" "$out/input.wav" --seconds 8
"$build/bin/ferrotone-render" "$out/input.wav" "$out/output.wav" -p drive=High -p speed="7.5 ips" -p wear=40 --quiet

artefacts=$(find "$build/Ferrotone_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode | head -n 1)
echo
echo "input:      $out/input.wav"
echo "rendered:   $out/output.wav"
echo "VST3:       $artefacts/VST3/Ferrotone.vst3"
echo "LV2:        $artefacts/LV2/Ferrotone.lv2"
echo "Standalone: $artefacts/Standalone/Ferrotone"
