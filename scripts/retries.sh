# Sourced by scripts/test.sh: helpers that name the tests a retry let pass,
# so that a race failing half the time shows instead of hiding.

# ctest_retried LOG: tests in ctest's LastTest.log whose last attempt passed
# after an earlier one failed.
ctest_retried() {
  awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
    name != "" && /^Test Passed\./ { if (failed[name]) retried[name] = 1; name = ""; next }
    name != "" && /^Test (Failed|Timeout|Not Run)/ { failed[name] = 1; delete retried[name]; name = ""; next }
    END { for (n in retried) print n }
  ' "$1" | sort
}

# gtest_failed LOG: the cases a GoogleTest binary's output reports failed,
# and the case it was in when it died (crash, sanitizer report, time-out).
gtest_failed() {
  awk '
    /^\[ RUN      \] / { running = $4; next }
    /^\[       OK \] / { running = ""; next }
    /^\[  FAILED  \] [^ ]+(,| \()/ { n = $4; sub(/,$/, "", n); print n; running = ""; next }
    END { if (running != "") print running " (did not finish)" }
  ' "$1" | sort -u
}

# gtest_brief LOG: the output without the lines of cases that passed.
gtest_brief() {
  awk '
    /^\[ RUN      \] / { held = $0; next }
    /^\[       OK \] / { held = ""; next }
    { if (held != "") { print held; held = "" } print }
    END { if (held != "") print held }  # the case it died in, silently
  ' "$1"
}
