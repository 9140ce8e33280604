// Simulcast 320x180 + 640x360 (real VP8) over a link simulator on the fake
// clock, with the system's adaptation rules against the same run with their
// trials off (the stock rules a user would otherwise get), in two profiles:
// a sweep of constant limits and back, and a scripted CPU load (encode time
// per picture in proportion to its pixels) that comes and goes under a
// generous limit. Both layers are received; the picture is frozen while
// neither layer renders. Prints per profile the longest switch, the
// down-switches per 10 s, the longest pause and the frozen time, then the
// frozen time of both profiles ours over stock (lower is better, target at
// most 1.0).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "call/test/switch_recorders.h"
#include "call/test/sweep_link.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "system_wrappers/include/field_trial.h"
#include "test/network/simulated_packet_pipe.h"
#include "video/video_receive_stream.h"
#include "video/video_send_stream.h"
#include "video/test/load_scripted_encoder_factory.h"
#include "video/video_stream_encoder.h"

namespace webrtc {
namespace {

// A gap between renders counts as frozen by its excess over this limit: 260 ms adds 60 ms, and 200
// ms adds nothing.
constexpr int64_t kFreezeMs = 200;

// One stretch of a run. The limit goes to the link and also, as the target bitrate, to the sender,
// which is told what the link carries instead of estimating it.
struct Phase {
  int64_t bps;
  int seconds;
  // Scripted encode time of a 640x360 picture; 0 is no load.
  int load_ms = 0;
};
// Down the sweep and back up.
const std::vector<Phase> kSweep = {{1200000, 20}, {400000, 20}, {250000, 20}, {120000, 20},
                                   {250000, 20},  {400000, 20}, {1200000, 20}};
// A load that both layers at 15 fps cannot carry (the two pictures of a
// frame take nearly six frame intervals), then none; the limit never binds.
const std::vector<Phase> kCpuProfile = {{1200000, 20, 0}, {1200000, 40, 300}, {1200000, 30, 0}};

class RenderTimes : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame&) override {
    MutexLock lock(&lock_);
    times_.push_back(rtc::TimeMillis());
  }
  std::vector<int64_t> Get() {
    MutexLock lock(&lock_);
    return times_;
  }

 private:
  Mutex lock_;
  std::vector<int64_t> times_;
};

// Sender to the two receivers through the link (RTP and RTCP) and back.
class Link : public Transport {
 public:
  Link(uint64_t seed, const BuiltInNetworkBehaviorConfig& config)
      : pipe_(config, seed, [this](std::vector<uint8_t> p, int64_t) {
          arrived_.push_back(std::move(p));
        }) {}
  // Queues a copy and leaves the pipe alone, so the pipe is fed from Pump and not from whichever
  // thread sends. It returns true before the link has seen the packet, so a send call never
  // reports a loss.
  bool SendRtp(const uint8_t* data, size_t size, const PacketOptions&) override {
    MutexLock lock(&lock_);
    queued_.emplace_back(data, data + size);
    return true;
  }
  // RTCP shares the queue with RTP and so competes for the same limit; the pump in Run tells them
  // apart by their second byte.
  bool SendRtcp(const uint8_t* data, size_t size) override {
    return SendRtp(data, size, PacketOptions());
  }
  void SetConfig(const BuiltInNetworkBehaviorConfig& config) { pipe_.SetConfig(config); }
  // Worker thread.
  std::vector<std::vector<uint8_t>> Pump() {
    // Feeds the queue to the pipe before Process, so that packets sent since the last call are
    // already in it, then swaps out what has been delivered, leaving arrived_ empty for the next
    // call.
    MutexLock lock(&lock_);
    for (auto& q : queued_) pipe_.Send(std::move(q));
    queued_.clear();
    pipe_.Process();
    std::vector<std::vector<uint8_t>> out;
    out.swap(arrived_);
    return out;
  }

 private:
  Mutex lock_;
  std::vector<std::vector<uint8_t>> queued_;
  SimulatedPacketPipe pipe_;
  std::vector<std::vector<uint8_t>> arrived_;
};

struct Result {
  int64_t longest_switch_ms = 0;
  double down_switches_per_10s = 0;
  int64_t longest_pause_ms = 0;
  int64_t frozen_ms = 0;
  int switches = 0;
};

// Plays the phases once through a fresh sender, link pair and receivers, then works out the
// figures from three time series: logged switches, top-layer packet arrivals and renders. Both
// rule sets get the same seeds, phases and frame schedule, so that the trials are what differs
// between them.
Result Run(bool ours, const std::vector<Phase>& phases) {
  field_trial::InitFieldTrialsFromString(ours ? "Zelk-CustomizeVideoAdaption/Enabled/" : "");
  rtc::ScopedFakeClock clock;
  clock.AdvanceTime(1000);
  test::SwitchDecisions switch_log;
  std::unique_ptr<TaskQueueFactory> queues = CreateDefaultTaskQueueFactory();
  std::unique_ptr<VideoEncoderFactory> real_encoders = CreateBuiltinVideoEncoderFactory();
  test::EncodeLoad load;
  auto encoders = std::make_unique<test::LoadScriptedEncoderFactory>(real_encoders.get(), &load);
  std::unique_ptr<VideoDecoderFactory> decoders = CreateBuiltinVideoDecoderFactory();
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  worker->Start();
  Link forward(7, test::SweepLink(phases[0].bps));
  Link backward(8, BuiltInNetworkBehaviorConfig());
  RtpHeaderExtensionMap map;
  // The sender, the receivers and the map that parses arrivals must agree on these ids, so all
  // three take them from this list.
  const std::vector<RtpExtension> extensions = {RtpExtension(kUriFrameMarking, 5),
                                                RtpExtension(kUriVideoOrientation, 6)};
  for (const RtpExtension& e : extensions) map.RegisterByUri(e.id, e.uri);
  auto capturer = rtc::scoped_refptr<cricket::TestPatternCapturer>(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(640, 360));
  RenderTimes render[2];
  std::unique_ptr<internal::VideoSendStream> send;
  std::unique_ptr<internal::VideoReceiveStream> receive[2];
  // Borrowed from the send stream, which takes ownership below; the pointer is valid until send is
  // reset.
  VideoStreamEncoder* encoder = nullptr;
  // The streams are created, fed and destroyed on the worker thread. Invoke blocks until the
  // lambda is done, which makes capturing these locals by reference valid.
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    CallStreamDependencies deps;
    deps.task_queue_factory = queues.get();
    deps.worker_thread = worker.get();
    VideoSendStream::Config config(&forward);
    config.rtp.ssrcs = {test::kSweepSsrcs[0], test::kSweepSsrcs[1]};
    config.rtp.rids = {"l0", "l1"};
    config.rtp.payload_name = "VP8";
    config.rtp.payload_type = test::kSweepPayloadType;
    config.rtp.nack.rtp_history_ms = 1000;
    config.rtp.extensions = extensions;
    config.encoder_settings.encoder_factory = encoders.get();
    VideoEncoderConfig encoder_config;
    encoder_config.codec_type = kVideoCodecVP8;
    encoder_config.video_format = SdpVideoFormat("VP8");
    encoder_config.number_of_streams = 2;
    encoder_config.simulcast_layers.resize(2);
    encoder_config.simulcast_layers[0].rid = "l0";
    encoder_config.simulcast_layers[1].rid = "l1";
    VideoStreamEncoderSettings settings;
    settings.encoder_factory = encoders.get();
    auto stream_encoder = std::make_unique<VideoStreamEncoder>(
        queues.get(), settings, std::make_unique<OveruseFrameDetector>(),
        VideoEncoderConfig::kStreamTypeCamera, nullptr);
    encoder = stream_encoder.get();
    send = std::make_unique<internal::VideoSendStream>(std::move(config), encoder_config, deps,
                                                       std::move(stream_encoder));
    // One receiver per layer, each rendering into its own list, so a picture can come from either
    // layer while the other is off.
    for (int i = 0; i < 2; ++i) {
      VideoReceiveStream::Config rc(&backward);
      VideoReceiveStream::Decoder decoder;
      decoder.payload_type = test::kSweepPayloadType;
      decoder.video_format = SdpVideoFormat("VP8");
      rc.decoders.push_back(decoder);
      rc.decoder_factory = decoders.get();
      rc.rtp.remote_ssrc = test::kSweepSsrcs[i];
      rc.rtp.local_ssrc = test::kSweepReceiverSsrcs[i];
      rc.rtp.nack.rtp_history_ms = 1000;
      rc.rtp.extensions = extensions;
      rc.renderer = &render[i];
      receive[i] = std::make_unique<internal::VideoReceiveStream>(std::move(rc), deps);
      receive[i]->Start();
    }
    send->SetSource(capturer.get(), DegradationPreference::MAINTAIN_RESOLUTION);
    send->Start();
  });
  std::map<uint32_t, int64_t> last_arrival;
  std::map<uint32_t, std::vector<int64_t>> arrivals;
  // One exchange on the worker: what the link delivered goes to the receivers, then what came back
  // goes to the sender. Packets move through the links only here, so a call has to follow every
  // clock step.
  auto pump = [&] {
    worker->Invoke<void>(RTC_FROM_HERE, [&] {
      for (const std::vector<uint8_t>& p : forward.Pump()) {
        // RTP and RTCP share the link, so the second byte decides: a sender report has type 200,
        // inside the range, while RTP with the marker bit and payload type 96 has 128 + 96 = 224,
        // outside it.
        const bool rtcp = p.size() >= 2 && p[1] >= 192 && p[1] <= 223;
        if (rtcp) {
          for (auto& r : receive) r->DeliverRtcp(p.data(), p.size());
          continue;
        }
        RtpPacketReceived rtp(&map, rtc::TimeMillis());
        if (!rtp.Parse(p.data(), p.size())) continue;
        arrivals[rtp.Ssrc()].push_back(rtc::TimeMillis());
        for (int i = 0; i < 2; ++i)
          if (rtp.Ssrc() == test::kSweepSsrcs[i]) receive[i]->OnRtpPacket(rtp);
      }
      for (const std::vector<uint8_t>& p : backward.Pump()) send->DeliverRtcp(p.data(), p.size());
    });
  };
  int64_t elapsed_ms = 0;
  // Runs on across phases, so the bitrate updates keep their rhythm of one in four frames: after a
  // phase change the sender can hear of the new limit up to three frames late.
  int frame = 0;
  for (const Phase& phase : phases) {
    forward.SetConfig(test::SweepLink(phase.bps));
    load.ms_per_640x360 = phase.load_ms;
    for (int64_t t = 0; t < phase.seconds * 1000; t += test::kSweepFrameIntervalMs, ++frame) {
      if (frame % 4 == 0) {
        worker->Invoke<void>(RTC_FROM_HERE, [&] {
          BitrateAllocationUpdate update;
          update.target_bitrate_bps = update.stable_target_bitrate_bps = phase.bps;
          update.round_trip_time_ms = 40;
          send->OnBitrateUpdated(update);
        });
      }
      capturer->CaptureFrame(rtc::TimeMicros());
      encoder->FlushForTesting();
      // Small steps with a pump after each give arrivals a resolution of 6 ms. The loop rounds the
      // interval up to a multiple of 6, so elapsed_ms keeps pace with the clock exactly only when
      // the interval is such a multiple.
      for (int step = 0; step < test::kSweepFrameIntervalMs; step += 6) {
        clock.AdvanceTime(6);
        pump();
      }
      elapsed_ms += test::kSweepFrameIntervalMs;
    }
  }
  Result result;
  // The longest switch: a drop until the top layer's last packet, a return
  // until its first rendered frame.
  const std::vector<int64_t> top_renders = render[1].Get();
  const std::vector<int64_t>& top_arrivals = arrivals[test::kSweepSsrcs[1]];
  int downs = 0;
  for (const auto& [at, layers] : switch_log.Get()) {
    ++result.switches;
    int64_t took = 0;
    if (layers == 1) {
      ++downs;
      // Follows the top layer's packets after the switch until a silence of a second, so a later
      // return of the layer is not taken for its tail. With a switch at 5000 and arrivals at 5020,
      // 5080 and 21000, last is 5080 and the switch took 80 ms.
      auto it = std::upper_bound(top_arrivals.begin(), top_arrivals.end(), at);
      int64_t last = at;
      while (it != top_arrivals.end() && *it - last < 1000) last = *it++;
      took = last - at;
    } else {
      auto it = std::lower_bound(top_renders.begin(), top_renders.end(), at);
      // A top layer that never renders again after a switch up is charged the whole run, so it
      // cannot pass for a quick switch.
      took = it == top_renders.end() ? elapsed_ms : *it - at;
    }
    result.longest_switch_ms = std::max(result.longest_switch_ms, took);
  }
  // Two drops in a 140 s run give 2 * 10000 / 140000, about 0.14.
  result.down_switches_per_10s = downs * 10000.0 / elapsed_ms;
  // Frozen: while neither layer renders for longer than kFreezeMs.
  std::vector<int64_t> any = render[0].Get();
  any.insert(any.end(), top_renders.begin(), top_renders.end());
  // Each list is in time order but the joined one is not, and the gaps below are taken between
  // neighbours.
  std::sort(any.begin(), any.end());
  for (size_t i = 1; i < any.size(); ++i) {
    const int64_t gap = any[i] - any[i - 1];
    result.longest_pause_ms = std::max(result.longest_pause_ms, gap);
    if (gap > kFreezeMs) result.frozen_ms += gap - kFreezeMs;
  }
  // Without a single render there is no gap to add up, and the zero left in frozen_ms would look
  // like a perfect run.
  if (any.empty()) result.frozen_ms = elapsed_ms;
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    // The source is detached before the streams go, and both happen on the worker, so this has to
    // come before Stop. The links and render lists are locals that outlive the streams using them.
    send->SetSource(nullptr, DegradationPreference::DISABLED);
    send.reset();
    for (auto& r : receive) r.reset();
  });
  worker->Stop();
  field_trial::InitFieldTrialsFromString(nullptr);
  return result;
}

}  // namespace
}  // namespace webrtc

int main() {
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  struct Profile {
    const char* name;
    const std::vector<webrtc::Phase>* phases;
  };
  const Profile profiles[] = {
      {"sweep 1.2M/400k/250k/120k bps and back, 20 s each", &webrtc::kSweep},
      {"CPU load none 20 s, 300 ms per 640x360 picture 40 s, none 30 s, under 1.2 Mbps",
       &webrtc::kCpuProfile}};
  int64_t frozen_ours = 0;
  int64_t frozen_stock = 0;
  std::printf("VP8 320x180+640x360 at 15 fps, maintain-resolution\n");
  for (const Profile& profile : profiles) {
    const webrtc::Result ours = webrtc::Run(true, *profile.phases);
    const webrtc::Result stock = webrtc::Run(false, *profile.phases);
    frozen_ours += ours.frozen_ms;
    frozen_stock += stock.frozen_ms;
    std::printf("%s\n", profile.name);
    std::printf("%-6s %10s %16s %15s %11s %9s\n", "rules", "switches", "longest_switch",
                "downs_per_10s", "longest_gap", "frozen");
    for (const auto& [name, r] : {std::make_pair("ours", ours), std::make_pair("stock", stock)}) {
      std::printf("%-6s %10d %13lld ms %15.2f %8lld ms %6lld ms\n", name, r.switches,
                  static_cast<long long>(r.longest_switch_ms), r.down_switches_per_10s,
                  static_cast<long long>(r.longest_pause_ms), static_cast<long long>(r.frozen_ms));
    }
  }
  std::printf("frozen time (both profiles): ours %lld ms, stock %lld ms; lower is better; "
              "switches within 500 ms, at most one down-switch per 10 s\n",
              static_cast<long long>(frozen_ours), static_cast<long long>(frozen_stock));
  // Without frozen time in the stock runs there is nothing to divide by: 1.0 says that neither
  // side froze, 99 marks ours as worse. Otherwise 300 ms against 600 ms gives 0.50.
  double ratio;
  if (frozen_stock > 0)
    ratio = static_cast<double>(frozen_ours) / frozen_stock;
  else
    ratio = frozen_ours == 0 ? 1.0 : 99.0;
  std::printf("video_adaptation: ours/reference = %.2f\n", ratio);
  return 0;
}
