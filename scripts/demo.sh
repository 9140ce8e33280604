#!/bin/bash
# Two engines in one room on the local service, then the checker.
# Usage: scripts/demo.sh [--driver cpp|java|mixed] [--seconds N] [--out DIR]
# Installs the packages, builds optimised in build-demo, runs the demo
# (tests/e2e/demo_run.py) and exits with the checker's status.
# --driver java drives both engines through the Java bindings; mixed, the
# first side in C++ and the second in Java.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-demo"
kind=cpp
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --driver) kind="${2:-}"; shift 2 || { echo "--driver needs cpp, java or mixed" >&2; exit 2; } ;;
    *) args+=("$1"); shift ;;
  esac
done
case "$kind" in
  cpp) targets=(zelk_demo) ;;
  java) targets=(zelk_demo_java) ;;
  mixed) targets=(zelk_demo zelk_demo_java) ;;
  *) echo "--driver needs cpp, java or mixed (got '$kind')" >&2; exit 2 ;;
esac
cpp_driver="$build/zelkcore/demo/zelk_demo"
java_driver="$build/zelkcore/demo/java/zelk_demo_java"
drivers=(--driver "$cpp_driver")
if [ "$kind" = java ]; then drivers=(--driver "$java_driver"); fi
if [ "$kind" = mixed ]; then drivers=(--driver "$cpp_driver" --driver-b "$java_driver"); fi
"$root/scripts/install_deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j "${ZELK_JOBS:-8}" "${targets[@]}" kcp_node
status=0
/usr/bin/python3 -B "$root/tests/e2e/demo_run.py" "${drivers[@]}" \
  --kcp-node "$build/tests/service/kcp_node/kcp_node" ${args[@]+"${args[@]}"} || status=$?
exit $status
