#!/usr/bin/env bash
# Cross-builds for arm64 (aarch64-linux-gnu) and runs the tests under
# qemu-aarch64, several test programs at a time. Only what the tests need is
# built: the libraries, fixture writers, the plug-in library, the reference
# host and the test programs; no benchmarks, no fuzz targets. The plug-in
# library is checked to be an arm64 object exporting exactly the C entry
# points. JOBS sets the parallelism (all cores by default). Emulated process
# starts are dear: the build is a unity build and each test program runs as
# one test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build/arm64
# The emulator uses the arm64 multiarch loader (see the toolchain file).
unset QEMU_LD_PREFIX

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUOREL_TESTS=ON -DQUOREL_BENCH=OFF -DQUOREL_FUZZ=OFF \
  -DCMAKE_UNITY_BUILD=ON -DQUOREL_TEST_PER_PROGRAM=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The library's path as Ninja knows it, if some target builds it.
lib=$(ninja -C "$build" -t targets all \
  | awk -F: '!found && $1 ~ /(^|\/)libengine_quorel\.so$/ {print $1; found = 1}')
if [[ -n $lib ]]; then
  lib=$build/$lib
  description=$(file -L "$lib")
  if [[ $description != *"ARM aarch64"* ]]; then
    echo "arm64: $lib is not an arm64 object: $description" >&2
    exit 1
  fi
  # Defined dynamic symbols, without the version-node markers (type A) a
  # version script adds.
  exported=$(aarch64-linux-gnu-nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' \
    | sed 's/@.*//' | sort)
  expected=$(printf '%s\n' qp_android_copy_text_layout_v1 qp_android_engine_plugin_v1)
  if [[ $exported != "$expected" ]]; then
    echo "arm64: $lib must export exactly:" >&2
    echo "$expected" >&2
    echo "but exports:" >&2
    echo "$exported" >&2
    exit 1
  fi
  echo "arm64: $lib is ARM aarch64 and exports exactly the two entry points"
fi

ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
