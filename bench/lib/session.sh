# A private desktop for the bench: Xvfb, openbox and a session bus, each
# ended by its own pid. Sourced by app_bench.sh.

session_pids=()

session_start() {
  local work=$1 display_file=$1/display
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
  session_pids+=($!)
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$display_file")"
  openbox >/dev/null 2>&1 &
  session_pids+=($!)
  dbus-daemon --session --nofork --print-address=4 4>"$work/bus" >/dev/null 2>&1 &
  session_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
  sleep 0.5  # openbox takes the screen
}

# Later-started first, so that the bus and the window manager go before the display.
session_stop() {
  local i
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    kill "${session_pids[i]}" 2>/dev/null || true
    wait "${session_pids[i]}" 2>/dev/null || true
  done
}

# A fresh home for one program run; WebKit keeps caches and storage there.
fresh_home() {
  rm -rf "$1"
  mkdir -p "$1"
  export HOME=$1 XDG_DATA_HOME=$1/.local/share XDG_CACHE_HOME=$1/.cache XDG_CONFIG_HOME=$1/.config
}
