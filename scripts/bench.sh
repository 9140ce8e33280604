#!/bin/bash
# Builds the benchmarks (optimised, no sanitizers) and runs each one; each
# prints its comparison with its reference as its last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_deps.sh"
jobs="${ZELK_JOBS:-$(nproc)}"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j "$jobs"
status=0
while read -r bench; do
  [ -n "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@" || status=1
done < "$build/bench_list.txt"
exit $status
