#!/usr/bin/env bash
# The main job: builds the plug-in, the sample game and the reference host,
# then plays the sample game headless through the C ABI. Outputs go to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc -j "$(nproc)" --target engine_quorel quorel_host sample_game
rm -rf out
./build/gcc/tools/reference_host/quorel_host --seconds 18 --advance-every 2 --frame-every 60 out
