#!/usr/bin/env bash
# Installs the Debian 12 packages Calmora needs, in sets:
#   program  to build and run Calmora
#   tests    to build its tests (GoogleTest, the validators, Node.js)
#   peers    the real desktops, servers and tools the tests run against
#   bench    to build the benchmarks
#   fuzz     clang's libFuzzer, for scripts/fuzz.sh
# Without a set named, all but fuzz. Safe to run again: apt-get skips what is
# already there. With --unsafe-io (the test command's, for machines set up
# to run the tests) dpkg skips the file syncs that take most of a fresh
# install's time; a crash during the install may then leave files empty.
set -euo pipefail

program=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev
  # the break window as an overlay layer on wlroots compositors and KDE
  libgtk-layer-shell-dev
  libx11-dev libxss-dev libxcb1-dev libxcb-sync-dev
  libwayland-dev wayland-protocols libwayland-bin
  # org_kde_kwin_idle's protocol file, for compositors without ext-idle-notify
  plasma-wayland-protocols
  nlohmann-json3-dev libglib2.0-dev libglib2.0-dev-bin
  # the tray icon's menu over com.canonical.dbusmenu, GLib only
  libdbusmenu-glib-dev
  # the icon's PNG sizes are drawn from its SVG
  librsvg2-bin
  # the Debian package: dpkg-shlibdeps works out its dependencies
  dpkg-dev
  # WebKit aborts without Mesa's software renderer
  libgl1-mesa-dri
)

tests=(
  libgtest-dev
  # the launcher and metadata validators
  desktop-file-utils appstream
)
# The page tests' runner needs Node.js 18 or later with npm; one that is
# already there is kept (Debian's own packages would clash with another).
command -v npm >/dev/null 2>&1 || tests+=(nodejs npm)

peers=(
  xvfb xauth xdotool wmctrl openbox dbus dbus-x11 x11-utils
  # the idle sources on real desktops: sway headless, with mpv playing a
  # clip that ffmpeg makes, as a holder of an idle inhibitor (and on X11 as
  # a film that keeps the screen awake); KWin's virtual backend, which
  # offers both Wayland idle protocols
  sway mpv ffmpeg kwin-wayland
  # where the break window shows, from the compositors' own screenshots:
  # grim on sway, GNOME Shell headless (it takes its own)
  grim gnome-shell
  # page tests drive the program through WebKitWebDriver
  webkit2gtk-driver
  # the tray's icons are tested through GTK's symbolic loader: hicolor's
  # index.theme and librsvg's pixbuf loader
  hicolor-icon-theme librsvg2-common
  # a test moves the program's own clock
  faketime
  # local times in other zones (the export, the history's days)
  tzdata
  # logind, the screen savers and a notification server stand in on private
  # buses; GNOME's notification settings are read with their real schema
  python3-dbusmock gsettings-desktop-schemas
  # dunst's pause is its Do Not Disturb: the real dunst, paused by dunstctl
  dunst
  # the heads-up's button clicked on a real xfce4-notifyd's banner
  xfce4-notifyd
  # bench/app_bench.sh walks the process tree with ps
  procps
)

bench=(libbenchmark-dev)

fuzz=(clang-16 libclang-rt-16-dev)

dpkg_options=()
if [ "${1:-}" = "--unsafe-io" ]; then
  dpkg_options=(-o Dpkg::Options::=--force-unsafe-io)
  shift
fi
[ $# -eq 0 ] && set -- program tests peers bench

packages=()
for set in "$@"; do
  case "$set" in
    program) packages+=("${program[@]}") ;;
    tests) packages+=("${tests[@]}") ;;
    peers) packages+=("${peers[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "install-deps.sh: no set named '$set' (program, tests, peers, bench, fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${dpkg_options[@]}" "${missing[@]}"
