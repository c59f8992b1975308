#!/usr/bin/env bash
# Builds Calmora and takes screenshots of its pages on a private Xvfb
# desktop: build/screenshots/{main,main-minimum,main-help,clock-menu,settings,pause-menu,paused,paused-minimum,
# widget,break,overtime,update,history-week,history-day,history-month,history-half-year}.png, and at 200 % on a
# laptop's screen {overtime-200,history-day-200,history-foot-200}.png.
# With --readme, the ones the README shows are then copied to data/screenshots/.
# With --gnome, the program runs on GNOME Shell (headless, on Wayland) and
# each picture is the whole screen as the Shell shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
readme=false
[ "${1:-}" = "--readme" ] && { readme=true; shift; }
[ "${1:-}" = "--gnome" ] && { export CALMORA_SCREENSHOTS_ON=gnome; shift; }
bash scripts/build.sh
cmake --build "$build_dir" --target page_screenshots
out=${1:-$build_dir/screenshots}
mkdir -p "$out"
CALMORA_SCREENSHOTS=$(cd "$out" && pwd) "$build_dir/tests/app/page_screenshots"
echo "screenshots in $out"
if $readme; then
  mkdir -p data/screenshots
  cp "$out"/{main,widget,break,history-week}.png data/screenshots/
  echo "README screenshots in data/screenshots"
fi
