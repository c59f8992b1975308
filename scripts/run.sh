#!/usr/bin/env bash
# Installs what is needed and builds Calmora.
# The desktop program itself does not exist yet: this builds the core only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
