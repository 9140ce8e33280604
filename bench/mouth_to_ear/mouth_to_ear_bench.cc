// Mouth-to-ear delay on loopback: a tone burst recorded by the caller's
// virtual audio device against the moment it is played by the callee's,
// two of our peer connections with Opus, against two aiortc peers in one
// python process sending the same kind of marks in the same run (ratio of
// median delays: below 1 means ours is quicker).
//
// Both of our peers share one engine and so one device: the callee's own
// track is muted, so the playout holds only the caller's marks. Capture
// processing is off on the caller's track, as the reference has none and
// the shared device would feed the echo canceller our own marks back.

#include <json/json.h>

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
#include "pc/test/child_process.h"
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

void BM_OurMouthToEar(benchmark::State& state) {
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
      rtc::scoped_refptr<webrtc::AudioTrackInterface> marks = UnprocessedTrack();
      rtc::scoped_refptr<webrtc::AudioTrackInterface> muted =
          webrtc::CreateAudioTrack("muted", nullptr);
      muted->set_enabled(false);
      if (!caller || !callee || !caller->SetTrack(marks.get()) || !callee->SetTrack(muted.get())) {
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
    g_ours_ms = bench::Median(delays);
    state.counters["marks_heard"] = static_cast<double>(delays.size());
    state.counters["median_ms"] = g_ours_ms;
    state.SetIterationTime(g_ours_ms / 1000.0);
  }
}
BENCHMARK(BM_OurMouthToEar)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// {"median_ms", "marks_sent", "marks_heard"} from aiortc to aiortc; null on failure.
Json::Value RunAiortcReference() {
  webrtc::test::ChildProcess child;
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
  printf("mouth-to-ear median (ms): ours %.1f, aiortc %.1f (marks heard %d of %d)\n", g_ours_ms,
         reference, ref.isObject() ? ref.get("marks_heard", 0).asInt() : 0,
         ref.isObject() ? ref.get("marks_sent", 0).asInt() : 0);
  if (g_ours_ms > 0 && reference > 0) {
    printf("mouth_to_ear: ours/reference = %.2f\n", g_ours_ms / reference);
  } else {
    printf("mouth_to_ear: ours/reference = nan\n");
  }
  return 0;
}
