#!/usr/bin/env bash
# Fetches JUCE 8.0.6 as Debian's source package (with Debian's patches applied)
# into .cache/juce, using a private apt configuration so that the machine's own
# apt sources stay untouched, then applies the project's own framework fixes
# from scripts/juce-patches/ in name order. The archive address is taken from
# the machine's existing apt sources at run time. .cache/juce/.ferrotone-version
# records the package version and the patches, so a new or changed patch
# unpacks the tree afresh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
version="8.0.6+ds-2"
suite="trixie"
dest="$cache/juce"
patches=("$root"/scripts/juce-patches/*.patch)

record() {
  echo "$version"
  local p
  for p in "${patches[@]}"; do
    echo "$(basename "$p") $(sha256sum < "$p" | cut -d' ' -f1)"
  done
}

if [ -f "$dest/CMakeLists.txt" ] && [ -f "$dest/.ferrotone-version" ] \
   && [ "$(cat "$dest/.ferrotone-version")" = "$(record)" ]; then
  exit 0
fi

archive_uri() {
  # deb822 sources first, then one-line sources; the first entry that is not a
  # security or updates suite names the main archive.
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '
      /^URIs:/    { u = $2 }
      /^Suites:/  { s = $0 }
      /^$/        { if (u != "" && s !~ /security/) { print u; exit } u = ""; s = "" }
      END         { if (u != "" && s !~ /security/) print u }' "$f" | head -n 1)
    if [ -n "$uri" ] && [[ "$uri" != *security* ]]; then echo "$uri"; return; fi
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f")
    if [ -n "$uri" ]; then echo "$uri"; return; fi
  done
}

uri=$(archive_uri)
if [ -z "$uri" ]; then
  echo "fetch-juce: could not find a Debian archive address in the machine's apt sources" >&2
  exit 1
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] $uri $suite main" > "$apt_dir/sources.list"

apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Get::List-Cleanup=0"
  -o "APT::Sandbox::User=root"
)

dsc="$apt_dir/src/juce_${version}.dsc"
if [ ! -f "$dsc" ]; then
  echo "fetch-juce: fetching juce $version source package ($suite)"
  if ! apt-get "${apt_opts[@]}" update -qq; then
    echo "fetch-juce: apt-get update of the private source list failed" >&2
    exit 1
  fi
  if ! (cd "$apt_dir/src" && apt-get "${apt_opts[@]}" source --download-only -qq "juce=$version"); then
    echo "fetch-juce: apt-get source juce=$version failed" >&2
    exit 1
  fi
fi
rm -rf "$apt_dir/src/unpacked"
dpkg-source -x "$dsc" "$apt_dir/src/unpacked" >/dev/null
for p in "${patches[@]}"; do
  if ! patch -d "$apt_dir/src/unpacked" -p1 -s -f --no-backup-if-mismatch < "$p"; then
    echo "fetch-juce: $(basename "$p") does not apply to juce $version" >&2
    exit 1
  fi
done
rm -rf "$dest"
mv "$apt_dir/src/unpacked" "$dest"
record > "$dest/.ferrotone-version"
echo "fetch-juce: JUCE is in $dest (patched: ${#patches[@]})"
