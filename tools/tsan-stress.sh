#!/usr/bin/env bash
# Builds the plug-in and the reference host with clang-16 under
# ThreadSanitizer and runs the host's stress mode: an audio thread pulls
# samples without pause while the main thread creates, boots, ticks, stops
# and destroys instances. Any report fails the run. Only the targets the run
# needs are built.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${TSAN_ROUNDS:-4}
cmake -S . -B build/tsan -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_BUILD_TYPE=Sanitize -DQUOREL_TSAN=ON -DQUOREL_TESTS=OFF -DQUOREL_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build/tsan -j "$(nproc)" --target engine_quorel quorel_host sample_game
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  ./build/tsan/tools/reference_host/quorel_host --quiet --stress "$rounds" "$out"
