#!/usr/bin/env bash
# Installs what is needed, builds Calmora and starts it. Arguments are passed
# on to the program (for example: --debug calmora.log).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh program
bash scripts/build.sh -DBUILD_TESTING=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Calmora is built (build/calmora) but there is no display to show it on.
Run this command from a desktop session (X11 or Wayland), or start it on a
virtual X server with a session bus:

    xvfb-run -a dbus-run-session -- build/calmora
MSG
  exit 2
fi
bash scripts/build-launcher.sh
exec build/calmora "$@"
