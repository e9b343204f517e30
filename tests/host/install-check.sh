#!/usr/bin/env bash
# The install command's own check: its refusals (an assertion build, a folder
# without bundles, a missing folder), then a fresh install of this build's
# bundles into a temporary home, the installed bundles loaded by the host
# tests, then the removal. Arguments: the source folder, the build folder, the
# host test program.
set -euo pipefail
root=$1 build=$2 host_tests=$3

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_DATA_HOME

fail() { echo "install check: $*" >&2; exit 1; }

# Refusals: one line on the standard error, a failing status, nothing installed.
expect_refusal() {
  local expected=$1 out status=0
  shift
  out=$(bash "$root/scripts/install.sh" "$@" 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 0 ] || fail "install.sh $* succeeded"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "install.sh $* did not say it in one line: $out"
  [[ "$out" == *"$expected"* ]] || fail "install.sh $* said \"$out\", not \"$expected\""
  [ -z "$(find "$home" -iname '*ferrotone*')" ] || fail "install.sh $* installed something"
}
empty=$(mktemp -d)
trap 'rm -rf "$home" "$empty"' EXIT
if grep -q '^FERROTONE_ASSERTIONS:BOOL=ON$' "$build/CMakeCache.txt"; then
  expect_refusal "built with the framework's assertions on" --from "$build"
fi
expect_refusal "holds no plug-in bundles" --from "$empty" --allow-assertions
expect_refusal "no such folder" --from "$empty/none"
expect_refusal "unknown argument --bogus" --bogus
[ "$(bash "$root/scripts/install.sh" --version)" = "Ferrotone $(sed -n 's/^project(Ferrotone VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] \
  || fail "--version does not name the project's version"
bash "$root/scripts/install.sh" --help | grep -q -- "--allow-assertions" || fail "--help does not show the options"

bash "$root/scripts/install.sh" --from "$build" --allow-assertions

for path in .vst3/Ferrotone.vst3/Contents/x86_64-linux/Ferrotone.so .lv2/Ferrotone.lv2/manifest.ttl \
            .local/bin/Ferrotone .local/share/applications/ferrotone.desktop \
            .local/bin/ferrotone-render .local/bin/ferrotone-signal; do
  [ -e "$home/$path" ] || fail "$path was not installed"
done
[ -x "$home/.local/bin/Ferrotone" ] || fail "the Standalone is not executable"
for tool in ferrotone-render ferrotone-signal; do
  [[ "$("$home/.local/bin/$tool" --version)" == "$tool "[0-9]* ]] || fail "the installed $tool does not answer --version"
done
# The LV2 bundle names its maker by name and web site, and gives no empty e-mail address.
maker=$(sed -n '/doap:maintainer/,/\]/p' "$home/.lv2/Ferrotone.lv2/dsp.ttl")
grep -q 'foaf:name "VELDMARK"' <<<"$maker" || fail "the LV2 bundle does not name its maker: $maker"
grep -q 'foaf:homepage <https://' <<<"$maker" || fail "the LV2 bundle has no maker's site: $maker"
! grep -q 'foaf:mbox' <<<"$maker" || fail "the LV2 bundle gives a maker's e-mail address: $maker"
grep -qx "Exec=\"$home/.local/bin/Ferrotone\"" "$home/.local/share/applications/ferrotone.desktop" \
  || fail "the desktop entry does not start the installed Standalone"

FERROTONE_VST3_BUNDLE="$home/.vst3/Ferrotone.vst3" FERROTONE_LV2_BUNDLE="$home/.lv2/Ferrotone.lv2" \
  "$host_tests" --gtest_filter='*FindsThePlugInWithItsIdentity*:*ProcessesExactlyLikeTheInProcessProcessor*'

manual="$home/.local/share/VELDMARK/Documentation/Ferrotone User Manual.pdf"
cmp -s "$build/manual/Ferrotone User Manual.pdf" "$manual" || fail "the manual was not installed where the editor's \"?\" looks"

bash "$root/scripts/install.sh" --uninstall
[ ! -e "$home/.local/share/VELDMARK" ] || fail "the manual's folder was left behind by --uninstall"
leftovers=$(find "$home" -iname '*ferrotone*')
[ -z "$leftovers" ] || fail "left behind after --uninstall: $leftovers"
echo "install check: installed, loaded and removed"
