#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test tier but `package`,
# which installs the Debian package into the system: .ci/run runs that one
# on its disposable machine. Most tests wait on timers and peers rather than
# the processor, so twice as many run at once as there are cores. Nothing the
# tests do not run is built: no benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --unsafe-io
CALMORA_BENCH=OFF bash scripts/build.sh
npm ci --prefix tests/pages --no-audit --no-fund
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(( $(nproc) * 2 ))" -LE package
