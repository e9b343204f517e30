#!/usr/bin/env bash
# Runs a host test program in a home folder of its own, so that nothing the
# user has installed (~/.lv2, ~/.vst3, the web view's and the framework's
# settings) can stand in for the bundles under test, and LV2 hosts that read
# LV2_PATH see only the build's LV2 folder.
#   in-own-home.sh LV2_FOLDER PROGRAM [ARGUMENT]...
set -euo pipefail
lv2_folder=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/ferrotone-host-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" LV2_PATH="$lv2_folder"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
"$@"
