#!/usr/bin/env bash
# The open editor's CPU in real hosts while a programme plays through them: the
# release LV2 in jalv.gtk3 (and in console jalv, with no editor, beside it) and
# the release Standalone, each fed by a dummy JACK server from a looping file
# player, its whole process tree measured by process over 12 s.
#   scripts/bench-hosts.sh [--hosts jalv,jalv-console,standalone] [--programmes moving,steady]
# Not part of CI; needs (apt-get install) jackd2, jalv, sndfile-tools and
# libasound2-plugins (the Standalone speaks ALSA, whose JACK plug-in takes the
# player's outputs as its capture ports). Starts a private Xvfb display when
# none is set. The framework's own hosting: scripts/bench-editor.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROTONE_BENCH_BUILD:-$root/build-release}"
hosts=jalv,jalv-console,standalone
programmes=moving,steady

usage() { echo "usage: bench-hosts.sh [--hosts jalv,jalv-console,standalone] [--programmes moving,steady]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --hosts) hosts=${2:-}; shift 2 || usage ;;
    --programmes) programmes=${2:-}; shift 2 || usage ;;
    *) usage ;;
  esac
done
for name in ${hosts//,/ }; do [[ $name =~ ^(jalv|jalv-console|standalone)$ ]] || usage; done
for name in ${programmes//,/ }; do [[ $name =~ ^(moving|steady)$ ]] || usage; done
for tool in jackd jack_connect jalv jalv.gtk3 sndfile-jackplay; do
  command -v "$tool" >/dev/null || { echo "bench-hosts: needs $tool (apt-get install jackd2 jalv sndfile-tools libasound2-plugins)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROTONE_ASSERTIONS=OFF >/dev/null
ninja -C "$build" Ferrotone_LV2 Ferrotone_Standalone >/dev/null
artefacts="$build/Ferrotone_artefacts/Release"

source "$root/scripts/display.sh"
start_private_display

work=$(mktemp -d)
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
export JACK_DEFAULT_SERVER="ferrotone-bench-$$" JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$artefacts/LV2"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap 'cleanup; kill ${xvfb_pid:-} 2>/dev/null || true' EXIT

# Console jalv reads commands from its input: one that never ends.
mkfifo "$work/commands"
exec 7<>"$work/commands"

jackd -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

start_player() {
  sndfile-jackplay -l 0 "$work/$1.wav" >/dev/null 2>&1 & player=$!
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^jackplay:out_2' && break; sleep 0.1; done
}

# The Standalone's settings: input not muted; ALSA's default device is the
# JACK server, recording from the player.
standalone_settings() {
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' \
    > "$XDG_CONFIG_HOME/Ferrotone.settings"
  cat > "$HOME/.asoundrc" <<'RC'
pcm.!default {
  type plug
  slave.pcm { type jack  playback_ports { 0 system:playback_1 1 system:playback_2 }  capture_ports { 0 jackplay:out_1 1 jackplay:out_2 } }
}
RC
}

measure() {
  local host=$1 programme=$2 pid
  start_player "$programme"
  case "$host" in
    jalv) jalv.gtk3 urn:veldmark:ferrotone >/dev/null 2>&1 & pid=$! ;;
    jalv-console) jalv urn:veldmark:ferrotone <&7 >/dev/null 2>&1 & pid=$! ;;
    standalone) standalone_settings; "$artefacts/Standalone/Ferrotone" >/dev/null 2>&1 & pid=$! ;;
  esac
  # The LV2 hosts' ports: the player feeds them once they are up.
  if [ "$host" != standalone ]; then
    for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^Ferrotone:audio_in_2' && break; sleep 0.1; done
    jack_connect jackplay:out_1 Ferrotone:audio_in_1
    jack_connect jackplay:out_2 Ferrotone:audio_in_2
  fi
  sleep 10   # the editor opens and its meters follow the programme
  echo "$host, $programme: $(python3 "$root/benchmarks/hosts/tree_cpu.py" "$pid" 12 2>&1)"
  kill "$pid" "$player" 2>/dev/null || true
  wait "$pid" "$player" 2>/dev/null || true
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q -e '^Ferrotone' -e '^jackplay' || break; sleep 0.1; done
}

echo "cpu model: $(lscpu | sed -n 's/^Model name: *//p')"
for programme in ${programmes//,/ }; do
  python3 "$root/benchmarks/hosts/programme.py" "$work/$programme.wav" "$programme" 30
  for host in ${hosts//,/ }; do measure "$host" "$programme"; done
done
