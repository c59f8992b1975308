#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
npm ci --prefix tests/pages --no-audit --no-fund
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
