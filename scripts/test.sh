#!/bin/bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_deps.sh"
# Layering first: an include that goes up fails the run before any build.
/usr/bin/python3 -B "$root/scripts/check_layers.py" "$root"
source "$root/scripts/retries.sh"
jobs="${ZELK_JOBS:-$(nproc)}"
# Every test that failed and then passed on its retry, named at the very end
# of the run, whatever the outcome: each is a fault to find.
retried=()
report_retried() {
  echo
  if [ ${#retried[@]} -eq 0 ]; then
    echo "== No test needed its retry."
  else
    echo "== Failed once, passed on retry (${#retried[@]}):"
    printf '  %s\n' "${retried[@]}"
  fi
}
trap report_retried EXIT
# The threading core also runs under ThreadSanitizer: races there would
# surface anywhere above it.
tsan="$root/build-tsan"
tsan_tests=(platform/rtc_base/rtc_base_unittests platform/system_wrappers/system_wrappers_unittests
            zelkcore/cpp/src/base/zelk_base_unittests zelkcore/cpp/src/sdk/sdk_base/sdk_base_unittests
            # The media engine: streams, channels, the Call and the peer
            # connection run across the signaling, network and worker threads.
            platform/modules/pacing/pacing_unittests platform/modules/rtp_rtcp/rtp_rtcp_impl_unittests
            platform/modules/rtp_rtcp/rtp_rtcp_unittests platform/pc/pc_srtp_unittests
            platform/audio/audio_streams_unittests platform/call/call_unittests
            platform/call/call_fec_receive_stream_unittests platform/media/engine/voice_engine_unittests
            platform/media/engine/video_channel_unittests platform/media/engine/video_engine_unittests
            platform/video/video_stream_parts_unittests platform/video/video_streams_unittests
            platform/pc/pc_media_unittests platform/pc/pc_peerconnection_unittests
            zelkcore/cpp/src/sdk/zcore_webrtc/zcore_webrtc_pc_unittests
            zelkcore/cpp/src/sdk/zcore_webrtc/zcore_webrtc_dc_peer_unittests
            # Signalling and probes: KCP, the signal client, HTTP, route
            # traces, and the registry shared between threads.
            zelkcore/cpp/src/net/protocol/kcp/net_kcp_unittests
            zelkcore/cpp/src/net/protocol/kcp/net_kcp_client_unittests
            zelkcore/cpp/src/net/protocol/kcp/net_kcp_transport_unittests
            zelkcore/cpp/src/net/protocol/kcp/net_kcp_signal_client_unittests
            zelkcore/cpp/src/net/jsonrpc2/net_jsonrpc2_unittests
            zelkcore/cpp/src/net/jsonrpc2/net_jsonrpc2_websocket_unittests
            zelkcore/cpp/src/net/http/net_http_unittests
            # The VT clients' threads against the engine thread's close and clear.
            zelkcore/cpp/src/vt/zcore_vt_unittests
            zelkcore/cpp/src/net/mtr/net_mtr_unittests zelkcore/cpp/src/net/mtr/net_mtr_route_unittests
            platform/rtc_base/named_registry/rtc_named_registry_unittests
            zelkcore/cpp/src/sdk/zcore_net/zcore_net_observer_registry_unittests
            # Reports: log sinks called from every thread, the application
            # data channel across the engine and platform threads.
            zelkcore/cpp/src/sdk/sdk_base/sdk_reports_unittests
            zelkcore/cpp/src/sdk/zcore_control/zcore_control_data_channel_unittests
            zelkcore/cpp/src/sdk/zcore_control/zcore_control_sniffer_unittests
            zelkcore/cpp/src/sdk/zcore_control/bean/zcore_control_stats_bean_unittests
            zelkcore/cpp/src/sdk/zcore_control/zcore_control_report_status_unittests
            # The room-level client and its streams on the engine thread,
            # with an observer that calls back into it from another thread.
            zelkcore/cpp/src/sdk/zcore_control/zcore_control_client_unittests
            zelkcore/cpp/src/sdk/zcore_control/zcore_control_client_retry_unittests
            # A room's streams on the engine thread against the platform's
            # threads, with an observer that calls back into the stream.
            zelkcore/cpp/src/sdk/zcore_control/zcore_control_stream_unittests
            # Media sources: the virtual device's playout thread against its
            # writers, the music decoder's queue against the playout pull.
            zelkcore/cpp/src/modules/audio_device/audio_device_node_unittests
            modules/audio_effecter/audio_effecter_unittests
            # The media player's deliver, timer and notify threads, its
            # network reads against Stop.
            modules/media_player/media_player_unittests
            modules/media_player/media_player_http_unittests
            # The engine facade: callers' threads, the engine and notify
            # threads, UnInitialize while a callback calls in.
            zelkcore/cpp/src/zelkcore_impl_unittests zelkcore/cpp/src/zelkcore_room_unittests
            zelkcore/cpp/src/zelkcore_two_engines_unittests
            # The engine's player and effect managers: reports of the
            # player threads while Stop joins them, the managers released
            # under callers and reports in flight.
            zelkcore/cpp/src/zelkcore_managers_unittests
            # Renders, the mute image and watermarks: capture threads against
            # the engine thread's settings.
            zelkcore/cpp/src/zelkcore_render_unittests)
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_TSAN=ON -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$tsan" -j "$jobs" $(for t in "${tsan_tests[@]}"; do basename "$t"; done)
# As in the ctest run below, a binary that fails gets one more run: the media
# tests cross real sockets and real-time threads, which a loaded machine can
# starve; only a failure that repeats fails the run, and one that does not is
# named at the end. Each run has a time limit, so a hang fails instead of
# stalling the loop.
tsan_limit="${ZELK_TSAN_TIMEOUT:-900}"
tsan_logs="$tsan/test-logs"
mkdir -p "$tsan_logs"
run_tsan() {  # binary, attempt
  local log="$tsan_logs/$(basename "$1").$2.log" rc=0
  TSAN_OPTIONS="halt_on_error=1:suppressions=$root/scripts/tsan_suppressions.txt:${TSAN_OPTIONS:-}" \
    timeout -k 10 "$tsan_limit" "$tsan/$1" >"$log" 2>&1 || rc=$?
  if [ $rc -eq 0 ]; then
    echo "tsan: $(basename "$1") passed$([ "$2" -gt 1 ] && echo " on retry")"
    return 0
  fi
  gtest_brief "$log"
  [ $rc -eq 124 ] && echo "tsan: $(basename "$1") timed out after ${tsan_limit}s"
  echo "tsan: $(basename "$1") failed (exit $rc; full output in $log)"
  return 1
}
for t in "${tsan_tests[@]}"; do
  run_tsan "$t" 1 && continue
  failed_cases=$(gtest_failed "$tsan_logs/$(basename "$t").1.log" | paste -sd' ')
  run_tsan "$t" 2
  retried+=("ThreadSanitizer $(basename "$t"): ${failed_cases:-(no case named)}")
done

# Every parser's fuzz target runs for a short fixed budget; libFuzzer comes
# with clang, so these targets have a clang build of their own, in which
# every library carries coverage for them (ZELK_FUZZ).
fuzz="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELK_SANITIZE=ON -DZELK_FUZZ=ON -DZELK_BUILD_BENCH=OFF >/dev/null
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
ctest_rc=0
ctest --output-on-failure -j "$test_jobs" --timeout 300 --repeat until-pass:2 "$@" || ctest_rc=$?
while read -r name; do
  [ -n "$name" ] && retried+=("ctest $name")
done < <([ -f "$build/Testing/Temporary/LastTest.log" ] && ctest_retried "$build/Testing/Temporary/LastTest.log")
exit $ctest_rc
