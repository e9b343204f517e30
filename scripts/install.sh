#!/usr/bin/env bash
# Installs Ferrotone for the current user from an optimised build with the
# framework's assertions off (build-release/, shared with scripts/bench.sh):
# the VST3 and LV2 bundles into ~/.vst3 and ~/.lv2, the Standalone into
# ~/.local/bin with a desktop entry so that it shows in the desktop's menu,
# the command-line tools ferrotone-render and ferrotone-signal beside it, and
# the user manual where the editor's "?" button opens it.
#   bash scripts/install.sh               build (if needed) and install
#   bash scripts/install.sh --uninstall   remove what the install put there
#   bash scripts/install.sh --version     the version it installs
#   bash scripts/install.sh --from DIR    install the bundles of an existing build folder, building nothing
#                                         (a build with the framework's assertions on only with --allow-assertions)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
apps_dir="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
tools=(ferrotone-render ferrotone-signal)
installed=("$vst3_dir/Ferrotone.vst3" "$lv2_dir/Ferrotone.lv2" "$bin_dir/Ferrotone" "$apps_dir/ferrotone.desktop")
for tool in "${tools[@]}"; do installed+=("$bin_dir/$tool"); done
manual_dir="${XDG_DATA_HOME:-$HOME/.local/share}/VELDMARK/Documentation"
manual_name="Ferrotone User Manual.pdf"

usage() {
  cat <<'EOF_USAGE'
usage: scripts/install.sh                      build an optimised tree (build-release/) and install it for this user
       scripts/install.sh --from DIR [--allow-assertions]
                                               install the bundles of the build folder DIR, building nothing
       scripts/install.sh --uninstall          remove what the install put there
  --allow-assertions   install from a build with the framework's assertions on (the test build):
                       an assertion on the audio thread allocates, so such a build is for tests only
  -h, --help           show this help
  --version            show the version it installs
EOF_USAGE
}

version() { sed -n 's/^project(Ferrotone VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"; }

# The command-line tools, from the build folder's bin/.
check_tools() {
  local tool
  for tool in "${tools[@]}"; do
    [ -x "$build/bin/$tool" ] || fail "$build/bin/$tool is missing; build the tools first"
  done
}

install_tools() {
  local tool
  mkdir -p "$bin_dir"
  for tool in "${tools[@]}"; do
    rm -f "$bin_dir/$tool"
    cp "$build/bin/$tool" "$bin_dir/$tool"
  done
}

fail() { echo "install: $*" >&2; exit 1; }
usage_error() { echo "install: $* (see scripts/install.sh --help)" >&2; exit 2; }

uninstall() {
  local path
  for path in "${installed[@]}"; do
    if [ -e "$path" ]; then
      rm -rf "$path"
      echo "removed $path"
    fi
  done
}

# The manual goes where the editor's "?" button looks for it; a build
# without one leaves the button opening the maker's site.
install_manual() {
  local built="$build/manual/$manual_name"
  if [ ! -f "$built" ]; then
    echo "install: $build has no manual (build the ferrotone_manual target); the editor's \"?\" opens the maker's site instead" >&2
    return
  fi
  mkdir -p "$manual_dir"
  cp "$built" "$manual_dir/$manual_name"
  echo "  Manual:     $manual_dir/$manual_name"
}

# The manual, and its folders when nothing else of the maker's is in them.
uninstall_manual() {
  if [ -e "$manual_dir/$manual_name" ]; then
    rm -f "$manual_dir/$manual_name"
    echo "removed $manual_dir/$manual_name"
  fi
  rmdir "$manual_dir" "$(dirname "$manual_dir")" 2>/dev/null || true
}

# Whether a configured build folder has the framework's assertions on: the
# project's switch, or a debug build, which always has them.
has_assertions() {
  local cache="$1/CMakeCache.txt" value type
  value=$(sed -n 's/^FERROTONE_ASSERTIONS:[A-Z]*=//p' "$cache")
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  case "${value^^}" in OFF|FALSE|NO|N|0) ;; *) return 0 ;; esac
  [ "${type,,}" = debug ]
}

mode=install
build="${FERROTONE_RELEASE_BUILD_DIR:-$root/build-release}"
allow_assertions=no
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --version) echo "Ferrotone $(version)"; exit 0 ;;
    --uninstall) mode=uninstall ;;
    --allow-assertions) allow_assertions=yes ;;
    --from)
      [ -n "${2:-}" ] || usage_error "--from needs a build folder"
      [ -d "$2" ] || fail "--from $2: no such folder"
      mode=from
      build=$(cd "$2" && pwd)
      shift
      ;;
    *) usage_error "unknown argument $1" ;;
  esac
  shift
done

if [ "$mode" = uninstall ]; then
  uninstall
  uninstall_manual
  exit 0
fi

if [ "$mode" = install ]; then
  "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROTONE_ASSERTIONS=OFF >/dev/null
  cmake --build "$build" --parallel --target Ferrotone_VST3 Ferrotone_LV2 Ferrotone_Standalone "${tools[@]}" ferrotone_manual
fi

if [ "$mode" = from ]; then
  [ -f "$build/CMakeCache.txt" ] || [ "$allow_assertions" = yes ] \
    || fail "$build is not a configured build folder (no CMakeCache.txt), so whether its framework assertions are on cannot be told; --allow-assertions installs it anyway"
  if [ -f "$build/CMakeCache.txt" ] && has_assertions "$build" && [ "$allow_assertions" = no ]; then
    fail "$build is built with the framework's assertions on (an assertion on the audio thread allocates, so it is for tests only); install an optimised build (bash scripts/install.sh), or add --allow-assertions to install this one anyway"
  fi
fi

artefacts=$(find "$build/Ferrotone_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode 2>/dev/null | head -n 1 || true)
[ -n "$artefacts" ] || fail "$build holds no plug-in bundles (no Ferrotone_artefacts folder); build the plug-in first"
for part in VST3/Ferrotone.vst3 LV2/Ferrotone.lv2 Standalone/Ferrotone; do
  [ -e "$artefacts/$part" ] || fail "$artefacts/$part is missing; build the plug-in first"
done

check_tools

# A bundle is replaced whole, so that nothing of an older version stays in it.
copy() {
  mkdir -p "$(dirname "$2")"
  rm -rf "$2"
  cp -R "$1" "$2"
}

copy "$artefacts/VST3/Ferrotone.vst3" "$vst3_dir/Ferrotone.vst3"
copy "$artefacts/LV2/Ferrotone.lv2" "$lv2_dir/Ferrotone.lv2"
copy "$artefacts/Standalone/Ferrotone" "$bin_dir/Ferrotone"

install_tools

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
echo "  Tools:      $bin_dir/ferrotone-render, $bin_dir/ferrotone-signal"
install_manual
echo "To remove them: bash scripts/install.sh --uninstall"
