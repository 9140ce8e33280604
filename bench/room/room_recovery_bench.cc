// Link loss resume: two room-level clients in one room through the local
// service's nodes and media relay, Alice publishing her camera and
// microphone, Bob watching and hearing her. The loopback is cut (signalling
// and media together) and lifted; the time from the lift to Bob's first
// decoded video frame and first decoded audio after it is what a user waits
// for. A 5 s loss stays within ICE's failure time (media must resume on the
// same connections); worst of 5 runs against a budget of 2000 ms, the
// reference. Beside it, one 12 s loss: the streams fail and are restarted.
// Lower is better. Needs a network namespace of its own (user namespaces
// or root) and nft.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "api/stats_types.h"
#include "bench/room/room_bench_env.h"
#include "rtc_base/event.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_control/test/room_party.h"
#include "support/link_loss.h"

namespace zelk {
namespace {

using bench::MsSince;
using bench::RoomBenchEnv;
using test::RoomParty;

constexpr double kBudgetMs = 2000;
constexpr int kRuns = 5;
constexpr int kShortLossMs = 5000;
constexpr int kLongLossMs = 12000;
// How long a resume may take before the run counts as lost.
constexpr int kResumeWaitMs = 40000;
constexpr int kMediaWaitMs = 20000;

// Bob's received audio: samples decoded from packets (not concealment) and
// packets, from the stream's statistics.
struct AudioCount {
  long decoded = -1;
  long packets = -1;
};

class AudioStats : public webrtc::StatsObserver {
 public:
  void OnComplete(const webrtc::StatsReports& reports) override {
    for (const webrtc::StatsReport* r : reports) {
      if (r->type != webrtc::StatsReport::kStatsReportTypeSsrc) continue;
      const std::string* media = r->FindValue(webrtc::StatsValueName::kMediaType);
      if (!media || *media != "audio" || r->id.find("recv") == std::string::npos) continue;
      count.decoded = Read(*r, webrtc::StatsValueName::kTotalSamplesReceived) -
                      std::max(0L, Read(*r, webrtc::StatsValueName::kConcealedSamples));
      count.packets = Read(*r, webrtc::StatsValueName::kPacketsReceived);
    }
    done.Set();
  }
  AudioCount count;
  rtc::Event done;

 private:
  static long Read(const webrtc::StatsReport& r, const char* name) {
    const std::string* v = r.FindValue(name);
    return v ? std::atol(v->c_str()) : -1;
  }
};

AudioCount ReadAudio(RoomParty* bob) {
  rtc::scoped_refptr<MrlStream> stream;
  bob->Do([&] { stream = bob->client->GetRemoteStream("alice", 0); });
  if (!stream) return {};
  rtc::scoped_refptr<AudioStats> stats(new rtc::RefCountedObject<AudioStats>());
  stream->GetStats(stats.get());
  if (!stats->done.Wait(1000)) return {};
  return stats->count;
}

// Whether `now` shows audio decoded after `before` (packets when the stats
// carry no sample counts).
bool AudioMoved(const AudioCount& before, const AudioCount& now) {
  if (before.decoded > 0 || now.decoded > 0) return now.decoded > before.decoded;
  return now.packets > before.packets;
}

struct Resume {
  double video_ms = -1;
  double audio_ms = -1;
  // Audio packets arriving again, printed beside: what the decoder waits on.
  double audio_packets_ms = -1;
  double worst() const { return video_ms < 0 || audio_ms < 0 ? -1 : std::max(video_ms, audio_ms); }
};

// One loss of `loss_ms`; the times from the lift to the first video frame
// and the first audio Bob gets after it.
bool LoseAndResume(test::LinkCut* cut, RoomParty* bob, test::CountingVideoSink* view, int loss_ms,
                   Resume* out) {
  if (!cut->Drop()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(loss_ms));
  const int frames = view->frames();
  const AudioCount audio = ReadAudio(bob);
  if (!cut->Restore()) return false;
  const auto lifted = std::chrono::steady_clock::now();
  while (MsSince(lifted) < kResumeWaitMs && (out->video_ms < 0 || out->audio_ms < 0)) {
    if (out->video_ms < 0 && view->frames() > frames) out->video_ms = MsSince(lifted);
    if (out->audio_ms < 0) {
      const AudioCount now = ReadAudio(bob);
      if (out->audio_packets_ms < 0 && now.packets > audio.packets)
        out->audio_packets_ms = MsSince(lifted);
      if (AudioMoved(audio, now)) out->audio_ms = MsSince(lifted);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out->worst() >= 0;
}

int Run() {
  if (!RoomBenchEnv::Start("room_recovery")) return 1;
  std::string error;
  std::unique_ptr<test::LinkCut> cut =
      test::LinkCut::Create(RoomBenchEnv::service().control_port(), &error);
  if (!cut) {
    std::printf("room_recovery: %s\n", test::LinkCutSkipMessage(error).c_str());
    std::printf("link_loss_resume: ours/reference = n/a\n");
    RoomBenchEnv::Stop();
    return 0;
  }
  int status = 0;
  {
    RoomParty alice("alice"), bob("bob");
    test::CountingVideoSink* view = nullptr;
    bool ready = alice.Enter(RoomBenchEnv::Nodes("n1"));
    if (ready) {
      alice.PublishCamera();
      ready = bob.Enter(RoomBenchEnv::Nodes("n2"));
    }
    if (ready) {
      view = bob.View("alice");
      ready = bob.FramesFlow(view, 10, kMediaWaitMs) &&
              bob.events.WaitFor("first_audio alice", 1, kMediaWaitMs);
    }
    if (!ready) {
      std::printf("room_recovery: the media did not start; heard: %s\n",
                  test::Join(bob.events.Events()).c_str());
      std::printf("link_loss_resume: ours/reference = n/a\n");
      status = 1;
    } else {
      std::printf("room_recovery: link lifted to Bob's first decoded video frame and audio, "
                  "lower is better; reference: a budget of %.0f ms\n", kBudgetMs);
      double worst = 0;
      bool all = true;
      for (int i = 0; i < kRuns && all; ++i) {
        Resume r;
        all = LoseAndResume(cut.get(), &bob, view, kShortLossMs, &r);
        std::printf("  %d s loss, run %d: video %.0f ms, audio %.0f ms (its packets %.0f ms)\n",
                    kShortLossMs / 1000, i + 1, r.video_ms, r.audio_ms, r.audio_packets_ms);
        worst = std::max(worst, r.worst());
        // Let the media settle before the next cut.
        all = all && bob.FramesFlow(view, 10, kMediaWaitMs);
      }
      Resume long_loss;
      const bool long_ok = all && LoseAndResume(cut.get(), &bob, view, kLongLossMs, &long_loss);
      if (long_ok) {
        std::printf("  %d s loss (streams restarted): video %.0f ms, audio %.0f ms (its packets "
                    "%.0f ms), worst %.0f ms (%.2f of the budget)\n", kLongLossMs / 1000,
                    long_loss.video_ms, long_loss.audio_ms, long_loss.audio_packets_ms,
                    long_loss.worst(), long_loss.worst() / kBudgetMs);
      } else if (all) {
        std::printf("  %d s loss: media did not come back within %d ms\n", kLongLossMs / 1000,
                    kResumeWaitMs);
      }
      if (all) {
        std::printf("  worst of %d (%d s loss): %.0f ms against %.0f ms\n", kRuns,
                    kShortLossMs / 1000, worst, kBudgetMs);
        std::printf("link_loss_resume: ours/reference = %.2f\n", worst / kBudgetMs);
      } else {
        std::printf("  media did not resume within %d ms\n", kResumeWaitMs);
        std::printf("link_loss_resume: ours/reference = n/a\n");
        status = 1;
      }
    }
  }
  cut.reset();
  RoomBenchEnv::Stop();
  return status;
}

}  // namespace
}  // namespace zelk

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Before any thread starts: a process with threads cannot enter a user
  // namespace, and the service started later must share the cut loopback.
  if (!zelk::test::EnterIsolatedNetwork()) {
    std::printf("room_recovery: no network namespace of its own (%s); skipped\n",
                zelk::test::IsolatedNetworkError().c_str());
    std::printf("link_loss_resume: ours/reference = n/a\n");
    return 0;
  }
  return zelk::Run();
}
