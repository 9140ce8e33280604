#!/bin/bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_deps.sh"
jobs="${ZELK_JOBS:-$(nproc)}"
build="$root/build-asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_SANITIZE=ON -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
