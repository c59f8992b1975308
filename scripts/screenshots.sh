#!/usr/bin/env bash
# Builds Calmora and takes screenshots of its pages on a private Xvfb
# desktop: build/screenshots/{main,main-help,settings,widget,break,overtime,update}.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
bash scripts/build.sh
out=${1:-$build_dir/screenshots}
mkdir -p "$out"
CALMORA_SCREENSHOTS=$(cd "$out" && pwd) "$build_dir/tests/app/page_screenshots"
echo "screenshots in $out"
