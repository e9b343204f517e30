#!/usr/bin/env bash
# Installs Ferrotone for the current user from an optimised build with the
# framework's assertions off (build-release/, shared with scripts/bench.sh):
# the VST3 and LV2 bundles into ~/.vst3 and ~/.lv2, the Standalone into
# ~/.local/bin with a desktop entry so that it shows in the desktop's menu.
#   bash scripts/install.sh               build (if needed) and install
#   bash scripts/install.sh --uninstall   remove what the install put there
#   bash scripts/install.sh --from DIR    install the bundles of an existing build folder, building nothing
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
apps_dir="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
installed=("$vst3_dir/Ferrotone.vst3" "$lv2_dir/Ferrotone.lv2" "$bin_dir/Ferrotone" "$apps_dir/ferrotone.desktop")

uninstall() {
  local path
  for path in "${installed[@]}"; do
    if [ -e "$path" ]; then
      rm -rf "$path"
      echo "removed $path"
    fi
  done
}

mode=install
build="${FERROTONE_RELEASE_BUILD_DIR:-$root/build-release}"
case "${1:-}" in
  "") ;;
  --uninstall) mode=uninstall ;;
  --from)
    [ -n "${2:-}" ] || { echo "usage: scripts/install.sh [--uninstall | --from BUILD_DIR]" >&2; exit 2; }
    mode=from
    build=$(cd "$2" && pwd)
    ;;
  *) echo "usage: scripts/install.sh [--uninstall | --from BUILD_DIR]" >&2; exit 2 ;;
esac

if [ "$mode" = uninstall ]; then
  uninstall
  exit 0
fi

if [ "$mode" = install ]; then
  "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROTONE_ASSERTIONS=OFF >/dev/null
  cmake --build "$build" --parallel --target Ferrotone_VST3 Ferrotone_LV2 Ferrotone_Standalone
fi

artefacts=$(find "$build/Ferrotone_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode | head -n 1)
for part in VST3/Ferrotone.vst3 LV2/Ferrotone.lv2 Standalone/Ferrotone; do
  if [ ! -e "$artefacts/$part" ]; then
    echo "install: $artefacts/$part is missing; build the plug-in first" >&2
    exit 1
  fi
done

# A bundle is replaced whole, so that nothing of an older version stays in it.
copy() {
  mkdir -p "$(dirname "$2")"
  rm -rf "$2"
  cp -R "$1" "$2"
}

copy "$artefacts/VST3/Ferrotone.vst3" "$vst3_dir/Ferrotone.vst3"
copy "$artefacts/LV2/Ferrotone.lv2" "$lv2_dir/Ferrotone.lv2"
copy "$artefacts/Standalone/Ferrotone" "$bin_dir/Ferrotone"

mkdir -p "$apps_dir"
cat > "$apps_dir/ferrotone.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Ferrotone
GenericName=Tape machine effect
Comment=Colours sound the way recording onto analogue tape does
Exec="$bin_dir/Ferrotone"
Terminal=false
Categories=AudioVideo;Audio;
EOF

echo "Installed from $build:"
echo "  VST3:       $vst3_dir/Ferrotone.vst3"
echo "  LV2:        $lv2_dir/Ferrotone.lv2"
echo "  Standalone: $bin_dir/Ferrotone (menu entry: $apps_dir/ferrotone.desktop)"
echo "To remove them: bash scripts/install.sh --uninstall"
