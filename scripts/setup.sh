#!/usr/bin/env bash
# Installs what this machine is missing to build and test Ferrotone, then
# fetches JUCE. Safe to run again: it installs nothing that is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config ccache
  libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxtst-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  lv2-dev liblilv-dev libsuil-dev ladspa-sdk zlib1g-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm chromium xvfb xauth
  dpkg-dev patch
  parallel
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    # A tool that is already on PATH (node from another source, say) counts.
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm)    command -v npm  >/dev/null && continue ;;
      cmake)  command -v cmake >/dev/null && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y -qq "${missing[@]}" >/tmp/ferrotone-apt.log 2>&1; then
    $sudo apt-get update -qq >>/tmp/ferrotone-apt.log 2>&1 || true
    if ! $sudo apt-get install -y -qq "${missing[@]}" >>/tmp/ferrotone-apt.log 2>&1; then
      echo "setup: apt-get could not install: ${missing[*]} (log: /tmp/ferrotone-apt.log)" >&2
      tail -n 20 /tmp/ferrotone-apt.log >&2
      exit 1
    fi
  fi
fi

"$root/scripts/fetch-juce.sh"
