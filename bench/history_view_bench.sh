#!/usr/bin/env bash
# The history on a heavy log (180 days of 2,000 phases, 360,000 rows): from
# a click on the history button to its chart painted in the main window grown
# for it, the first time (a week) and again (a month); from a click on
# "Month" to the month painted; and the memory the history adds to the
# program with its main window shown.
#
#   bash bench/history_view_bench.sh      (after bash scripts/build.sh)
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
settle_secs=30

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

# The lower half of the chart, where every day's bar shows its active time,
# in the window grown to the history's size.
chart_region=60,300,660,38
active_colour=3fb6a8

# Milliseconds from a click at screen point x y until the chart shows bars,
# or bars other than those it showed.
click_until_painted() { # x y
  xdotool mousemove "$1" "$2"
  probe_line=$(timeout 40 "$probe" --title Calmora --owner "$program_pid" --click --region "$chart_region" \
    --colour "$active_colour" --log /dev/null)
  echo "probe: $probe_line" >&2
  awk -v s="$(field frame1)" 'BEGIN { printf "%d\n", s * 1000 }'
}

main_width() {
  local window
  window=$(xdotool search --onlyvisible --name '^Calmora$' | head -1)
  xdotool getwindowgeometry --shell "$window" 2>/dev/null | sed -n 's/^WIDTH=//p'
}

leave_history() {
  xdotool key Escape
  for _ in $(seq 100); do
    [ "$(main_width)" -lt 760 ] 2>/dev/null && break
    sleep 0.05
  done
  sleep 0.5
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
history_button_x=$((X + 140)) history_button_y=$((Y + 16))

first_ms=$(click_until_painted $history_button_x $history_button_y)
sleep $settle_secs
history_pss=$(tree_pss_kib "$program_pid")
echo "main + history: $(tree_pss_detail "$program_pid")" >&2
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Calmora$' | head -1)")"
month_ms=$(click_until_painted $((X + 136)) $((Y + 58)))
: >"$work/opens"
for ((i = 0; i < opens; i++)); do
  leave_history
  click_until_painted $history_button_x $history_button_y >>"$work/opens"
done
again_ms=$(median <"$work/opens")
stop_program "$program_pid"

echo
echo "| figure | measured | target | met |"
echo "|---|---|---|---|"
row() { awk -v v="$2" -v what="$1" 'BEGIN { printf "| %s | %d ms | ≤ 300 ms | %s |\n", what, v, v <= 300 ? "yes" : "no" }'; }
row "click on History → chart painted, first opening (a week)" "$first_ms"
row "click on Month → the month painted" "$month_ms"
row "click on History → chart painted, opened again on a month (median of $opens)" "$again_ms"
awk -v m="$main_pss" -v h="$history_pss" 'BEGIN {
  d = (h - m) / 1024
  printf "| PSS, main window → main + history | %.0f → %.0f MiB (+%.1f MiB) | ≤ +10 MiB | %s |\n", m / 1024, h / 1024, d, d <= 10 ? "yes" : "no"
}'
