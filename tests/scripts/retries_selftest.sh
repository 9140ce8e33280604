#!/bin/bash
# Self-test of scripts/retries.sh: a real ctest run whose tests fail once,
# time out once or crash once, and canned GoogleTest output, must come out
# named as the test run prints them.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/retries.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(retries NONE)
enable_testing()
# Each fails on its first run only: the marker file remembers it ran.
add_test(NAME Suite.FailsOnce COMMAND sh -c "[ -f $work/once1 ] || { touch $work/once1; exit 1; }")
add_test(NAME Suite.HangsOnce COMMAND sh -c "[ -f $work/once2 ] || { touch $work/once2; exec sleep 20; }")
set_tests_properties(Suite.HangsOnce PROPERTIES TIMEOUT 1)
add_test(NAME Suite.CrashesOnce COMMAND sh -c "[ -f $work/once3 ] || { touch $work/once3; kill -SEGV \\\$\\\$; }")
add_test(NAME Suite.Passes COMMAND true)
add_test(NAME Suite.AlwaysFails COMMAND false)
CMAKE
cmake -S "$work" -B "$work/b" >/dev/null
(cd "$work/b" && ctest -j 4 --repeat until-pass:2 >/dev/null 2>&1) || true
got=$(ctest_retried "$work/b/Testing/Temporary/LastTest.log" | paste -sd' ')
want="Suite.CrashesOnce Suite.FailsOnce Suite.HangsOnce"
[ "$got" = "$want" ] || { echo "ctest_retried: got '$got', want '$want'"; exit 1; }

cat >"$work/gtest.log" <<'LOG'
[ RUN      ] A.Passes
[       OK ] A.Passes (0 ms)
[ RUN      ] A.Fails
a.cc:3: Failure
[  FAILED  ] A.Fails (1 ms)
[ RUN      ] P/B.Param/0
[  FAILED  ] P/B.Param/0, where GetParam() = 4 (0 ms)
[ RUN      ] A.Dies
WARNING: ThreadSanitizer: data race
LOG
got=$(gtest_failed "$work/gtest.log" | paste -sd'|')
want="A.Dies (did not finish)|A.Fails|P/B.Param/0"
[ "$got" = "$want" ] || { echo "gtest_failed: got '$got', want '$want'"; exit 1; }
brief=$(gtest_brief "$work/gtest.log")
if grep -q "A.Passes" <<<"$brief" || ! grep -q "^\[ RUN      \] A.Dies" <<<"$brief"; then
  echo "gtest_brief kept a passing case or lost the one that died:"; echo "$brief"; exit 1
fi
echo "retries.sh: ok"
