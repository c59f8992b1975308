#!/usr/bin/env bash
# Makes the build's launcher and icon known to the desktop session: GNOME
# Shell shows a program's notifications only when its launcher
# (com.calmora.app.desktop) is in a data folder's applications/. An
# installed launcher is left alone, and one written here earlier for a build
# goes once a package's launcher is installed, so that it never hides it.
# The build is ./build, or the folder given as $BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
app_id=com.calmora.app
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
launcher=$data_home/applications/$app_id.desktop
marker="# Written by scripts/run.sh for the build in $build"

written_here() { [ -f "$launcher" ] && grep -q '^# Written by scripts/run.sh for the build in ' "$launcher"; }

IFS=: read -r -a data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for dir in "${data_dirs[@]}"; do
  installed=$dir/applications/$app_id.desktop
  [ -n "$dir" ] && [ -f "$installed" ] || continue
  if written_here; then
    rm -f "$launcher"
    echo "launcher: Calmora is installed ($installed); the build's launcher $launcher is removed"
  else
    echo "launcher: Calmora's installed launcher is used ($installed)"
  fi
  exit 0
done
if [ -f "$launcher" ] && ! written_here; then
  echo "launcher: your own launcher is used ($launcher)"
  exit 0
fi

for png in "$build"/data/icons/*/$app_id.png; do
  size=$(basename "$(dirname "$png")")
  install -D -m 644 "$png" "$data_home/icons/hicolor/$size/apps/$app_id.png"
done
install -D -m 644 data/icons/$app_id.svg "$data_home/icons/hicolor/scalable/apps/$app_id.svg"
mkdir -p "$(dirname "$launcher")"
{
  echo "$marker"
  sed "s|^Exec=.*|Exec=\"$build/calmora\"|" data/$app_id.desktop
} >"$launcher.tmp"
mv "$launcher.tmp" "$launcher"
echo "launcher: $launcher starts this build, so that the desktop shows its notifications"
