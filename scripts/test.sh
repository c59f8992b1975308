#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test tier but `package`,
# which installs the Debian package into the system: .ci/run runs that one
# on its disposable machine. The desktops and tools the tests run against
# install while the build runs: the one waits on the network and the disk,
# the other on the processor. The build is the Quick type (-O1, no debug
# information), in half the time. Most tests wait on timers and peers
# rather than the processor, so three times as many run at once as there
# are cores; those that keep it busy count as more than one. Nothing the tests
# do not run is built: no benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --unsafe-io program tests

peers_log=$(mktemp)
trap 'rm -f "$peers_log"' EXIT
(bash scripts/install-deps.sh --unsafe-io peers && npm ci --prefix tests/pages --no-audit --no-fund) \
  >"$peers_log" 2>&1 &
peers=$!
BUILD_TYPE=${BUILD_TYPE:-Quick} CALMORA_BENCH=OFF bash scripts/build.sh -DBUILD_TESTING=ON
if ! wait "$peers"; then
  cat "$peers_log" >&2
  echo "test.sh: the tests' peers could not be installed" >&2
  exit 1
fi
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(( $(nproc) * 3 ))" -LE package
