#!/usr/bin/env bash
# What Ardour reads of the plug-in's parameters, headless: its Lua session tool
# with the dummy audio backend loads this build's LV2 (stereo and mono) and
# VST3 into a new session, prints every parameter at load, after setting
# values, after saving and reopening the session and after loading a factory
# preset, and prints the values the LV2 plug-in itself saved in the session.
# Not part of CI: it needs Debian's Ardour (apt-get install ardour).
#
#   bash scripts/check-ardour.sh [BUILD_DIR]     # default: build/
#   bash scripts/check-ardour.sh --automation SESSION_DIR [NAME]
#       prints the automation lanes (their points) of every Ferrotone in a
#       session saved by Ardour, e.g. after riding a knob on the plug-in's page
#       in Touch or Latch mode: what Ardour recorded (values as Ardour holds
#       them: plain for LV2, normalised 0..1 for VST3).
set -euo pipefail

if [ "${1:-}" = "--automation" ]; then
  lua_tool=$(command -v ardour8-lua || command -v ardour7-lua || true)
  [ -n "$lua_tool" ] || { echo "check-ardour: needs Ardour's Lua session tool (apt-get install ardour)" >&2; exit 1; }
  session=$(cd "${2:?check-ardour: --automation needs a session folder}" && pwd)
  "$lua_tool" "$(cd "$(dirname "$0")" && pwd)/check-ardour.lua" "$session" automation "${3:-$(basename "$session")}" 2>&1 \
    | grep -E '^(automation |Error|.*assert)' || true
  exit 0
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
artefacts="$build/Ferrotone_artefacts/RelWithDebInfo"

lua_tool=$(command -v ardour8-lua || command -v ardour7-lua || true)
if [ -z "$lua_tool" ]; then
  echo "check-ardour: needs Ardour's Lua session tool (apt-get install ardour)" >&2
  exit 1
fi
for bundle in "$artefacts/LV2/Ferrotone.lv2" "$artefacts/VST3/Ferrotone.vst3"; do
  [ -d "$bundle" ] || { echo "check-ardour: no $bundle (build first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A home of its own: Ardour finds the bundles there and keeps its settings and
# plug-in cache there.
export HOME="$work/home"
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
cp -a "$artefacts/LV2/Ferrotone.lv2" "$HOME/.lv2/"
# The copies keep their times: the scanner stamps its cache in whole seconds,
# and Ardour takes the cache only if it is newer than the plug-in.
cp -a "$artefacts/VST3/Ferrotone.vst3" "$HOME/.vst3/"
unset LV2_PATH VST3_PATH

# Ardour reads VST3 plug-ins from the cache its scanner writes.
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)
LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" -q -f "$HOME/.vst3/Ferrotone.vst3"

# Only the script's own lines: Ardour's start-up chatter goes.
run_step() {
  "$lua_tool" "$root/scripts/check-ardour.lua" "$work/session" "$1" 2>&1 \
    | grep -E '^(at load|after |Worn Cassette|state only|Error|.*assert)' || true
}

# The LV2 plug-in's own values, from the newest state it saved with the session.
plugin_state() {
  python3 - "$work/session" "$1" <<'PY'
import glob, os, re, sys
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def decode(text):
    size, chars = text.split(".", 1)
    data, bit = bytearray(int(size)), 0
    for c in chars:
        v = alphabet.index(c)
        for i in range(6):
            if v >> i & 1 and bit // 8 < len(data):
                data[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return bytes(data)
for plugin_dir in sorted(glob.glob(os.path.join(sys.argv[1], "plugins", "*"))):
    newest = max(glob.glob(os.path.join(plugin_dir, "state*", "state.ttl")), key=os.path.getmtime)
    text = open(newest).read()
    name = "LV2 mono" if "ferrotone:mono" in text else "LV2"
    blob = decode(re.search(r'StateString>\s+"([^"]+)"', text).group(1))
    values = dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]+)"/>', blob[8:].decode()))
    order = ["inputGain", "outputGain", "speed", "format", "flux", "drive", "crosstalk", "noiseTrim", "hiss",
             "wear", "vuRef", "osLive", "osRender", "osGlobal"]
    print("%-14s %-8s %s" % (sys.argv[2], name + "*", " ".join("%s=%g" % (k, float(values[k])) for k in order)))
PY
}

echo "Ardour: $("$lua_tool" --version 2>&1 | head -n 1)"
echo "(lines marked * are the LV2 plug-in's own values, from the state it saved in the session)"
run_step create
plugin_state "saved"
run_step reload
plugin_state "saved"

# A session saved before the LV2 had ports holds the plug-in's state and no
# port values or controls for its parameters: the same session with those
# taken out (Ardour then starts them at their defaults).
sed -i -E '/(Port|Controllable) .*symbol="(inputGain|outputGain|speed|format|flux|drive|crosstalk|noiseTrim|hiss|wear|vuRef|osLive|osRender|osGlobal)"/d' \
  "$work/session/check.ardour"
run_step reload-state-only
plugin_state "saved"
