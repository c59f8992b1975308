#!/usr/bin/env bash
# Builds Calmora and takes screenshots of its pages on a private Xvfb
# desktop: build/screenshots/{main,main-minimum,main-help,settings,widget,break,overtime,update}.png.
# With --readme, the ones the README shows are then copied to data/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
readme=false
[ "${1:-}" = "--readme" ] && { readme=true; shift; }
bash scripts/build.sh
out=${1:-$build_dir/screenshots}
mkdir -p "$out"
CALMORA_SCREENSHOTS=$(cd "$out" && pwd) "$build_dir/tests/app/page_screenshots"
echo "screenshots in $out"
if $readme; then
  mkdir -p data/screenshots
  cp "$out"/{main,widget,break}.png data/screenshots/
  echo "README screenshots in data/screenshots"
fi
