#!/bin/bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_deps.sh"
jobs="${ZELK_JOBS:-$(nproc)}"
# The threading core also runs under ThreadSanitizer: races there would
# surface anywhere above it.
tsan="$root/build-tsan"
tsan_tests=(platform/rtc_base/rtc_base_unittests platform/system_wrappers/system_wrappers_unittests
            zelkcore/cpp/src/base/zelk_base_unittests zelkcore/cpp/src/sdk/sdk_base/sdk_base_unittests)
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_TSAN=ON -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$tsan" -j "$jobs" $(for t in "${tsan_tests[@]}"; do basename "$t"; done)
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=1:${TSAN_OPTIONS:-}" "$tsan/$t" --gtest_brief=1
done

# Every parser's fuzz target runs for a short fixed budget; libFuzzer comes
# with clang, so these targets have a clang build of their own.
fuzz="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_SANITIZE=ON -DZELK_BUILD_BENCH=OFF >/dev/null
mapfile -t fuzzers < <(ninja -C "$fuzz" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\): .*/\1/p' | grep -v '^cmake_' | sort -u)
if [ ${#fuzzers[@]} -gt 0 ]; then
  ninja -C "$fuzz" -j "$jobs" "${fuzzers[@]}"
  (cd "$fuzz" && ctest -L fuzz -j "$jobs" --output-on-failure)
fi

build="$root/build-asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_SANITIZE=ON -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$build"
# Many tests run real peers and services on loopback; more than 8 at once
# only adds scheduling noise. A test that fails is run once more: a timing
# hiccup on a loaded machine passes the second time, a real fault fails
# twice and fails the run.
test_jobs=$(( jobs < 8 ? jobs : 8 ))
ctest --output-on-failure -j "$test_jobs" --timeout 300 --repeat until-pass:2 "$@"
