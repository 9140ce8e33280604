#!/bin/bash
# Runs every JUnit class of the test jar under -Xcheck:jni; any JNI check
# warning fails the run even when every test passed.
# Usage: run_junit.sh JAVA PRELOAD LIBRARY_PATH CLASSPATH NATIVE_LIBRARY
set -uo pipefail
java="$1" preload="$2" libpath="$3" classpath="$4" library="$5"
# The test jar is the second entry; its classes named *Test are the suites.
test_jar=$(echo "$classpath" | cut -d: -f2)
jar_tool="$(dirname "$(readlink -f "$java")")/jar"
classes=$("$jar_tool" tf "$test_jar" | sed -n 's#^\([^$]*Test\)\.class$#\1#p' | tr / .)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
env ${preload:+LD_PRELOAD="$preload"} \
  ASAN_OPTIONS="handle_segv=0:detect_leaks=0:abort_on_error=1" \
  ZELK_NATIVE_LIBRARY="$library" ZELK_JAVA="$java" ZELK_CLASSPATH="$classpath" \
  ZELK_LIBRARY_PATH="$libpath" ZELK_PRELOAD="$preload" ZELK_SOURCE_DIR="$(cd "$(dirname "$0")/../../.." && pwd)" \
  "$java" -Xcheck:jni -Djava.library.path="$libpath" -cp "$classpath" \
  org.junit.runner.JUnitCore $classes 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if grep -qE "WARNING in native method|FATAL ERROR in native method|JNI local refs|MXCSR changed" "$log"; then
  echo "run_junit: -Xcheck:jni reported a fault"
  exit 1
fi
exit $rc
