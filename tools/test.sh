#!/usr/bin/env bash
# Checks the module graph, builds everything with g++ and runs every unit test.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 tools/check_module_deps.py
jobs=$(nproc)
cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc -j "$jobs" --output-on-failure --timeout 300
