#!/usr/bin/env bash
# Builds the page bridge's fuzzer with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for $FUZZ_SECONDS (60) seconds from
# the seed corpus. New inputs it finds stay in build-fuzz/corpus; a crash
# leaves its input in build-fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh fuzz
CC=clang-16 CXX=clang++-16 BUILD_DIR=build-fuzz BUILD_TYPE=Debug bash scripts/build.sh \
  -DCALMORA_FUZZ=ON -DCALMORA_SANITIZE=address,undefined -DBUILD_TESTING=OFF
mkdir -p build-fuzz/corpus
cd build-fuzz
UBSAN_OPTIONS=print_stacktrace=1 ./tests/bridge/fuzz/bridge_fuzzer corpus ../tests/bridge/fuzz/corpus \
  -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -timeout=10 -close_fd_mask=2 -print_final_stats=1
