#!/usr/bin/env bash
# The launcher that scripts/run.sh makes for a build, in a home of its own:
# written with the build's program and icons where none is installed, kept
# up to date, removed once a package's launcher is installed, and a user's
# own launcher never touched. The build is one of its own, with two icon
# sizes, so that no build folder is needed.
#   build_launcher_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BUILD_DIR=$work/build
for size in 16x16 48x48; do
  mkdir -p "$BUILD_DIR/data/icons/$size"
  echo "$size" >"$BUILD_DIR/data/icons/$size/com.calmora.app.png"
done
export HOME=$work/home XDG_DATA_DIRS=$work/system
unset XDG_DATA_HOME
launcher=$HOME/.local/share/applications/com.calmora.app.desktop
icons=$HOME/.local/share/icons/hicolor

fail() { echo "build launcher test: $*" >&2; exit 1; }
run() { bash "$source_dir/scripts/build-launcher.sh"; }
says() { grep -qF "$1" <<<"$2" || fail "expected output with '$1', got: $2"; }

# Nothing installed: the build's launcher and icons, as the package has them.
out=$(run)
says "launcher: $launcher starts this build" "$out"
desktop-file-validate "$launcher"
grep -qxF "Exec=\"$BUILD_DIR/calmora\"" "$launcher" || fail "Exec is not the build's program: $(grep Exec "$launcher")"
grep -qxF 'Icon=com.calmora.app' "$launcher" || fail "no Icon=com.calmora.app"
for size in 16x16 48x48; do cmp "$BUILD_DIR/data/icons/$size/com.calmora.app.png" "$icons/$size/apps/com.calmora.app.png"; done
cmp "$source_dir/data/icons/com.calmora.app.svg" "$icons/scalable/apps/com.calmora.app.svg"

# Written again for another build folder: the new one is started.
written=$(cat "$launcher")
sed -i 's|^Exec=.*|Exec="/elsewhere/calmora"|; s|^# Written by .*|# Written by scripts/run.sh for the build in /elsewhere|' "$launcher"
run >/dev/null
[ "$(cat "$launcher")" = "$written" ] || fail "a launcher written earlier was not brought up to date"

# A package installed: the build's launcher goes, so as not to hide it.
mkdir -p "$XDG_DATA_DIRS/applications"
cp "$source_dir/data/com.calmora.app.desktop" "$XDG_DATA_DIRS/applications/"
says "the build's launcher $launcher is removed" "$(run)"
[ ! -e "$launcher" ] || fail "the build's launcher is left beside the installed one"
says "launcher: Calmora's installed launcher is used ($XDG_DATA_DIRS/applications/com.calmora.app.desktop)" "$(run)"
[ ! -e "$launcher" ] || fail "a launcher was written beside the installed one"

# The user's own launcher stays as it is.
rm -r "$XDG_DATA_DIRS"
mkdir -p "$(dirname "$launcher")"
printf '[Desktop Entry]\nType=Application\nName=My Calmora\nExec=/opt/calmora/calmora\n' >"$launcher"
own=$(cat "$launcher")
says "launcher: your own launcher is used ($launcher)" "$(run)"
[ "$(cat "$launcher")" = "$own" ] || fail "the user's own launcher was changed"
echo "build launcher test: written, brought up to date, removed for a package, a user's own left alone"
