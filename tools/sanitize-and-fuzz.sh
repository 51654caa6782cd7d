#!/usr/bin/env bash
# Builds with clang-16 under AddressSanitizer + UndefinedBehaviorSanitizer, runs
# the unit tests there, then runs every libFuzzer target briefly from its
# committed seed corpus. FUZZ_SECONDS sets the time per target. A unity build
# and one test per test program keep its CPU time down.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Shorter runs on small machines keep CI's wall time down.
if ((jobs >= 4)); then default_seconds=10; else default_seconds=5; fi
seconds=${FUZZ_SECONDS:-$default_seconds}
cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_BUILD_TYPE=Sanitize -DQUOREL_SANITIZE=ON -DQUOREL_FUZZ=ON -DQUOREL_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON -DQUOREL_TEST_PER_PROGRAM=ON >/dev/null
# The build type's flags must reach the compile lines: at -O0 the tests and
# fuzz targets run several times slower and their stacks carry no lines.
if ! grep -q -- '-O1 -gline-tables-only' build/asan/compile_commands.json; then
  echo "sanitizer build: the Sanitize flags (-O1 -gline-tables-only) are not on its compile lines" >&2
  exit 1
fi
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 600

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One fuzz target per core at a time; each starts from its committed seeds and
# writes new inputs only to a scratch folder.
# A unit counts as hung after 30 s: on a busy machine a font's hinting program
# under the sanitizers can take several seconds without being stuck.
run_one() {
  bin=$1 seconds=$2 work=$3
  stem=$(basename "$bin")
  stem=${stem#fuzz_}
  seeds=$(find fuzz -type d -path "*/corpus/$stem" | head -n 1)
  mkdir -p "$work/$stem"
  if "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=0 \
      -artifact_prefix="$work/$stem-" "$work/$stem" ${seeds:+"$seeds"} >"$work/$stem.log" 2>&1; then
    echo "fuzz: $stem ok (${seconds}s)"
  else
    echo "fuzz target $stem failed:"
    tail -n 60 "$work/$stem.log"
    return 1
  fi
}
export -f run_one
find build/asan/fuzz -type f -name 'fuzz_*' -perm -u+x | sort \
  | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$work"
