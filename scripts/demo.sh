#!/bin/bash
# Two engines in one room on the local service, then the checker.
# Usage: scripts/demo.sh [--seconds N] [--out DIR]
# Installs the packages, builds optimised in build-demo, runs the demo
# (tests/e2e/demo_run.py) and exits with the checker's status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-demo"
"$root/scripts/install_deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j "${ZELK_JOBS:-8}" zelk_demo kcp_node
status=0
/usr/bin/python3 -B "$root/tests/e2e/demo_run.py" \
  --driver "$build/zelkcore/demo/zelk_demo" \
  --kcp-node "$build/tests/service/kcp_node/kcp_node" "$@" || status=$?
exit $status
