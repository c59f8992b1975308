#!/usr/bin/env bash
# Kills calmora's window process at twenty random moments (shown, hidden,
# at a break) while the person comes and goes, then ends calmora and reads
# its phase log: every row intact and each following the last without a gap
# (the timer never stopped), the core never restarted.
#
#   bash bench/window_kills.sh          (after bash scripts/build.sh)
#
# KILLS changes the count (default 20). It takes about four minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
calmora=$build/calmora_quick_release
probe=$build/bench/launch_probe
floor=$build/bench/calmora_floor
kills=${KILLS:-20}

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

window_process() { pgrep -P "$program_pid" -x calmora-windows || true; }

fresh_home "$work/home"
session_start "$work"
# A short session and threshold: changes of phase and break windows come often.
settings_json='{"activeMin": 1, "idleSecs": 5}' launch_calmora
core=$program_pid
killed=0 relaunched=0
while [ "$killed" -lt "$kills" ]; do
  # At the computer or away for up to eight seconds.
  if [ $((RANDOM % 2)) -eq 0 ]; then
    for _ in $(seq $((RANDOM % 8 + 1))); do xdotool mousemove $((RANDOM % 800 + 100)) 400; sleep 1; done
  else
    sleep $((RANDOM % 8 + 1))
  fi
  windows=$(window_process)
  if [ -z "$windows" ]; then
    "$calmora" >/dev/null 2>&1 || true  # a second launch needs the main window
    relaunched=$((relaunched + 1))
    sleep $((RANDOM % 3))
    windows=$(window_process)
  fi
  [ -n "$windows" ] && kill -KILL "$windows" && killed=$((killed + 1))
done
sleep 2
alive=no
kill -0 "$core" 2>/dev/null && alive=yes
stop_program "$core"

read -r rows gaps overlaps integrity < <(python3 - "$XDG_DATA_HOME/com.calmora.app/calmora.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT started, ended FROM phases ORDER BY id").fetchall()
gaps = sum(1 for a, b in zip(rows, rows[1:]) if b[0] > a[1])
overlaps = sum(1 for a, b in zip(rows, rows[1:]) if b[0] < a[1])
print(len(rows), gaps, overlaps, db.execute("PRAGMA integrity_check").fetchone()[0])
PY
)
crashes=$(grep -c "window process: killed by signal 9" "$work/Calmora.log" || true)

echo
echo "| figure | value | target | met |"
echo "|---|---|---|---|"
echo "| window process killed | $killed (the core saw $crashes; $relaunched second launches) | $kills | $([ "$killed" -ge "$kills" ] && echo yes || echo no) |"
echo "| the core ran throughout | $alive | yes | $([ "$alive" = yes ] && echo yes || echo no) |"
echo "| phase rows, integrity | $rows, $integrity | ok | $([ "$integrity" = ok ] && echo yes || echo no) |"
echo "| gaps, overlaps between rows | $gaps, $overlaps | 0, 0 | $([ "$gaps$overlaps" = 00 ] && echo yes || echo no) |"
