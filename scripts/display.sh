# Sourced by the scripts that open windows: when no display is set, starts a
# private Xvfb on a free display number, waits until it accepts clients, and
# stops it when the script exits.
start_private_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
}
