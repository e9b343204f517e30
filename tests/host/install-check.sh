#!/usr/bin/env bash
# The install command's own check: a fresh install of this build's bundles into
# a temporary home, the installed bundles loaded by the host tests, then the
# removal. Arguments: the source folder, the build folder, the host test program.
set -euo pipefail
root=$1 build=$2 host_tests=$3

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_DATA_HOME

bash "$root/scripts/install.sh" --from "$build"

fail() { echo "install check: $*" >&2; exit 1; }

for path in .vst3/Ferrotone.vst3/Contents/x86_64-linux/Ferrotone.so .lv2/Ferrotone.lv2/manifest.ttl \
            .local/bin/Ferrotone .local/share/applications/ferrotone.desktop; do
  [ -e "$home/$path" ] || fail "$path was not installed"
done
[ -x "$home/.local/bin/Ferrotone" ] || fail "the Standalone is not executable"
grep -qx "Exec=\"$home/.local/bin/Ferrotone\"" "$home/.local/share/applications/ferrotone.desktop" \
  || fail "the desktop entry does not start the installed Standalone"

FERROTONE_VST3_BUNDLE="$home/.vst3/Ferrotone.vst3" FERROTONE_LV2_BUNDLE="$home/.lv2/Ferrotone.lv2" \
  "$host_tests" --gtest_filter='*FindsThePlugInWithItsIdentity*:*ProcessesExactlyLikeTheInProcessProcessor*'

bash "$root/scripts/install.sh" --uninstall
leftovers=$(find "$home" -iname '*ferrotone*')
[ -z "$leftovers" ] || fail "left behind after --uninstall: $leftovers"
echo "install check: installed, loaded and removed"
