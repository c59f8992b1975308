#!/usr/bin/env bash
# Configures and builds Calmora into ./build (or the folder given as $BUILD_DIR);
# $BUILD_TARGETS, when set, names the only targets to build. The benchmarks
# are built unless $CALMORA_BENCH is OFF.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DCALMORA_BENCH=${CALMORA_BENCH:-ON} "$@"
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
