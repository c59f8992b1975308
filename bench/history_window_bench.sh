#!/usr/bin/env bash
# The history window on a heavy log (180 days of 2,000 phases, 360,000 rows):
# from a click on the history button to the window on screen with its chart
# drawn (the program shows it only then), first and again, and the memory
# the history adds to the program with its main window shown.
#
#   bash bench/history_window_bench.sh      (after bash scripts/build.sh)
#
# BUILD_DIR picks another build folder; OPENS sets how often it is opened
# again (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
calmora=$build/calmora
floor=$build/bench/calmora_floor
probe=$build/bench/launch_probe
opens=${OPENS:-5}
settle_secs=10

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

# Milliseconds from a click at the history button until the window shows.
open_history() { # main-window-x main-window-y
  local start end
  start=$(date +%s%N)
  xdotool mousemove $(($1 + 140)) $(($2 + 16)) click 1
  until xdotool search --onlyvisible --name '^Calmora — history$' >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

"$build/bench/history_bench" 1 "$work/log" >&2
put_log() {
  mkdir -p "$XDG_DATA_HOME/com.calmora.app"
  cp "$work/log/com.calmora.app/calmora.db" "$XDG_DATA_HOME/com.calmora.app/"
}

session_start "$work"
home_setup=put_log launch_calmora
wait_until 20
main_pss=$(tree_pss_kib "$program_pid")
echo "main window: $(tree_pss_detail "$program_pid")" >&2
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Calmora$' | head -1)")"
main_x=$X main_y=$Y

first_ms=$(open_history "$main_x" "$main_y")
sleep $settle_secs
history_pss=$(tree_pss_kib "$program_pid")
echo "main + history: $(tree_pss_detail "$program_pid")" >&2
: >"$work/opens"
for ((i = 0; i < opens; i++)); do
  wmctrl -c 'Calmora — history'
  while xdotool search --onlyvisible --name '^Calmora — history$' >/dev/null 2>&1; do sleep 0.05; done
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Calmora$' | head -1)" 2>/dev/null || true
  open_history "$main_x" "$main_y" >>"$work/opens"
done
again_ms=$(median <"$work/opens")
stop_program "$program_pid"

echo
echo "| figure | measured | target | met |"
echo "|---|---|---|---|"
awk -v v="$first_ms" 'BEGIN { printf "| click → history on screen, first opening | %d ms | ≤ 300 ms | %s |\n", v, v <= 300 ? "yes" : "no" }'
awk -v v="$again_ms" 'BEGIN { printf "| click → history on screen, opened again (median of '"$opens"') | %d ms | ≤ 300 ms | %s |\n", v, v <= 300 ? "yes" : "no" }'
awk -v m="$main_pss" -v h="$history_pss" 'BEGIN {
  d = (h - m) / 1024
  printf "| PSS, main window → main + history | %.0f → %.0f MiB (+%.1f MiB) | ≤ +10 MiB | %s |\n", m / 1024, h / 1024, d, d <= 10 ? "yes" : "no"
}'
