// Mouth-to-ear delay on loopback: a tone burst recorded by the caller's
// virtual audio device against the moment it is played by the callee's,
// two of our peer connections with Opus, against two aiortc peers in one
// python process sending the same kind of marks in the same run (ratio of
// median delays: below 1 means ours is quicker).
//
// Both of our peers share one engine and so one device: the callee's own
// track is muted, so the playout holds only the caller's marks. Capture
// processing is off on the caller's track for the ratio, as the reference
// has none; a second run keeps the engine's default processing (note that
// the shared device then feeds the echo canceller our own marks back).

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "bench/mouth_to_ear/mark_capturer.h"
#include "bench/mouth_to_ear/mark_log.h"
#include "bench/mouth_to_ear/mark_renderer.h"
#include "benchmark/benchmark.h"
#include "media/engine/media_engine.h"
#include "modules/audio_device/audio_device_impl.h"
#include "pc/local_audio_source.h"
#include "pc/media_stream.h"
#include "support/child_process.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/ssl_init.h"

namespace {

constexpr int kMarkRunMs = 10000;
constexpr double kMaxDelayMs = 700;

double g_ours_ms = -1;

rtc::scoped_refptr<webrtc::AudioTrackInterface> UnprocessedTrack() {
  cricket::AudioOptions off;
  off.echo_cancellation = false;
  off.auto_gain_control = false;
  off.noise_suppression = false;
  off.highpass_filter = false;
  off.typing_detection = false;
  off.residual_echo_detector = false;
  return webrtc::CreateAudioTrack("marks", webrtc::LocalAudioSource::Create(off).get());
}

void BM_OurMouthToEar(benchmark::State& state, bool processing) {
  for (auto _ : state) {
    auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
    auto calls = webrtc::CreateCallFactory();
    auto log = std::make_shared<bench::MarkLog>();
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queues.get();
    deps.adm = webrtc::CreateVirtualAudioDeviceModule(task_queues.get(),
                                                      std::make_unique<bench::MarkCapturer>(log),
                                                      std::make_unique<bench::MarkRenderer>(log));
    webrtc::test::MediaPeerPair::Options o;
    o.audio = true;
    o.video = false;
    o.call_factory = calls.get();
    o.task_queue_factory = task_queues.get();
    std::vector<double> delays;
    {
      webrtc::test::MediaPeerPair pair(o, cricket::CreateMediaEngine(std::move(deps)));
      if (!pair.Connect(15000)) {
        state.SkipWithError("connect failed");
        break;
      }
      auto caller = webrtc::test::MediaPeerPair::SenderOf(pair.caller_proxy(), cricket::MEDIA_TYPE_AUDIO);
      auto callee = webrtc::test::MediaPeerPair::SenderOf(pair.callee_proxy(), cricket::MEDIA_TYPE_AUDIO);
      rtc::scoped_refptr<webrtc::AudioTrackInterface> muted =
          webrtc::CreateAudioTrack("muted", nullptr);
      muted->set_enabled(false);
      // With processing the caller keeps its first track, whose capture goes
      // through the engine's default processing.
      if (!caller || !callee || (!processing && !caller->SetTrack(UnprocessedTrack().get())) ||
          !callee->SetTrack(muted.get())) {
        state.SkipWithError("track swap failed");
        break;
      }
      // Let the jitter buffer settle on the steady stream first.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      log->Arm();
      std::this_thread::sleep_for(std::chrono::milliseconds(kMarkRunMs));
      delays = log->Delays(kMaxDelayMs);
      state.counters["marks_sent"] = static_cast<double>(log->sent());
    }
    if (delays.empty()) {
      state.SkipWithError("no mark came out");
      break;
    }
    const double median = bench::Median(delays);
    if (!processing) g_ours_ms = median;
    state.counters["marks_heard"] = static_cast<double>(delays.size());
    state.counters["median_ms"] = median;
    state.counters["min_ms"] = *std::min_element(delays.begin(), delays.end());
    state.counters["max_ms"] = *std::max_element(delays.begin(), delays.end());
    state.SetIterationTime(median / 1000.0);
  }
}
// The ratio is of the unprocessed run, like for like with the reference;
// the processed one shows the marks through the default capture processing.
BENCHMARK_CAPTURE(BM_OurMouthToEar, unprocessed, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurMouthToEar, processed, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// {"median_ms", "marks_sent", "marks_heard"} from aiortc to aiortc; null on failure.
Json::Value RunAiortcReference() {
  zelk::test::ChildProcess child;
  Json::Value out;
  if (!child.Start({"/usr/bin/python3",
                    std::string(ZELK_SOURCE_DIR) + "/bench/mouth_to_ear/aiortc_mouth_to_ear.py",
                    std::to_string(kMarkRunMs)})) {
    return out;
  }
  std::string line;
  if (!child.ReadLine(&line, 60000)) return out;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string errs;
  reader->parse(line.data(), line.data() + line.size(), &out, &errs);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Json::Value ref = RunAiortcReference();
  const double reference = ref.isObject() ? ref.get("median_ms", -1).asDouble() : -1;
  printf("mouth-to-ear median (ms): ours %.1f, aiortc %.1f (aiortc marks heard %d of %d)\n",
         g_ours_ms, reference, ref.isObject() ? ref.get("marks_heard", 0).asInt() : 0,
         ref.isObject() ? ref.get("marks_sent", 0).asInt() : 0);
  if (ref.isObject() && ref["delays_ms"].isArray()) {
    printf("aiortc delays (ms):");
    for (const Json::Value& d : ref["delays_ms"]) printf(" %.1f", d.asDouble());
    printf("\n");
  }
  if (g_ours_ms > 0 && reference > 0) {
    printf("mouth_to_ear: ours/reference = %.2f\n", g_ours_ms / reference);
  } else {
    printf("mouth_to_ear: ours/reference = nan\n");
  }
  return 0;
}
