#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with apt as a
# person would, starts the installed program on a private X server and bus
# until its timer has ticked (a change of phase is logged) and its window
# process has opened the break window, then removes the package and checks
# that nothing of it is left behind.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
fail() { echo "package test: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' calmora 2>/dev/null | grep -q 'install ok installed'; then
  fail "calmora is already installed here; this test would replace and then remove it"
fi

work=$(mktemp -d)
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q calmora >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/calmora_*_*.deb)
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >/dev/null

installed=(/usr/bin/calmora /usr/libexec/calmora/calmora-windows /usr/share/applications/com.calmora.app.desktop
  /usr/share/metainfo/com.calmora.app.metainfo.xml /usr/share/icons/hicolor/scalable/apps/com.calmora.app.svg
  /usr/share/icons/hicolor/48x48/apps/com.calmora.app.png /usr/share/man/man1/calmora.1.gz
  /usr/share/icons/hicolor/symbolic/apps/calmora-focus-symbolic.svg /usr/share/dbus-1/interfaces/com.calmora.App1.xml)
for file in "${installed[@]}"; do [ -e "$file" ] || fail "$file is not installed"; done

# A fresh home, with the ~/.config a desktop session makes, whose settings
# make a break begin five seconds after start.
home="$work/home"
mkdir -p "$home/.local/share/com.calmora.app" "$home/.config"
echo '{"idleSecs": 5}' > "$home/.local/share/com.calmora.app/settings.json"
log="$work/calmora.log"
env -i PATH=/usr/bin:/bin HOME="$home" NO_AT_BRIDGE=1 \
  xvfb-run -a dbus-run-session -- /usr/bin/calmora > "$log" 2>&1 &
launcher=$!
for _ in $(seq 120); do
  program=$(pgrep -x -f /usr/bin/calmora || true)
  grep -q "logged phase 'active'" "$log" && break
  sleep 0.5
done
grep -q "logged phase 'active'" "$log" || { cat "$log" >&2; fail "the installed program never ticked"; }
# The break window opens from the installed window process.
for _ in $(seq 60); do grep -q "break window created" "$log" && break; sleep 0.5; done
grep -q "break window created" "$log" || { cat "$log" >&2; fail "the installed window process never opened the break window"; }

# The login entry the first start writes names the installed program.
entry="$home/.config/autostart/Calmora.desktop"
for _ in $(seq 60); do [ -e "$entry" ] && break; sleep 0.5; done
grep -qx "Exec=/usr/bin/calmora --autostarted" "$entry" ||
  { cat "$log" >&2; fail "the login entry does not name /usr/bin/calmora"; }

sleep 1.5  # a phase shorter than a second leaves no row
kill -TERM "$program"
wait "$launcher" || true
program=""
grep -q "flushed final phase" "$log" || { cat "$log" >&2; fail "no final phase written at exit"; }

$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q calmora >/dev/null
if dpkg-query -W -f='${Status}' calmora 2>/dev/null | grep -q 'installed'; then fail "calmora is still installed"; fi
for file in "${installed[@]}"; do [ ! -e "$file" ] || fail "$file is left after removal"; done
echo "package test: $(basename "$deb") installed, ticked, ended and removed cleanly"
