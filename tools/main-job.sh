#!/usr/bin/env bash
# The main job: builds the engine and its tools and runs the demo, writing its
# outputs under out/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc -j "$(nproc)"
mkdir -p out
./build/gcc/tools/demo/quorel_demo out
