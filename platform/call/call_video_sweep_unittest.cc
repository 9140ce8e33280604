// Video between two whole Calls over the link simulator on the fake clock:
// the sending Call's own estimate (transport feedback from the receiving
// Call) follows the link, its allocator, layer monitor and adaptation
// decide, real VP8 carries the pictures (encode times and QP scripted where
// a case needs a load) and the receiving Call decodes every layer. On the
// custom rules unless a case says otherwise.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/media_frame_observers.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/video_encoder_config.h"
#include "call/call_impl.h"
#include "call/test/call_link.h"
#include "call/test/switch_recorders.h"
#include "call/test/sweep_link.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"
#include "test/network/simulated_packet_pipe.h"
#include "test/waitable_task_queue_factory.h"
#include "video/test/load_scripted_encoder_factory.h"
#include "video/test/stand_in_hardware_encoder_factory.h"

namespace webrtc {
namespace {

constexpr int kStepMs = 6;
constexpr int64_t kSwitchWithinMs = 500;
constexpr int64_t kLongestPauseMs = 500;

// Padding the pacer sends to let the estimate grow is no media.
bool PaddingOnly(const std::vector<uint8_t>& p) {
  RtpPacketReceived rtp;
  return !rtp.Parse(p.data(), p.size()) || rtp.payload_size() == 0;
}

// One direction between the Calls. Remembers when each SSRC's media
// arrived.
class Wire : public test::CallLink {
 public:
  using CallLink::CallLink;
  // Worker thread.
  const std::vector<int64_t>& arrivals(uint32_t ssrc) { return arrivals_[ssrc]; }

 private:
  void OnRtpArrival(uint32_t ssrc, const std::vector<uint8_t>& packet,
                    int64_t arrival_us) override {
    if (!PaddingOnly(packet)) arrivals_[ssrc].push_back(arrival_us / 1000);
  }

  std::map<uint32_t, std::vector<int64_t>> arrivals_;
};

class DecodeTimes : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    MutexLock lock(&lock_);
    times_.push_back(rtc::TimeMillis());
    widths_.push_back(frame.width());
  }
  std::vector<int64_t> Get() {
    MutexLock lock(&lock_);
    return times_;
  }
  std::vector<int> Widths() {
    MutexLock lock(&lock_);
    return widths_;
  }

 private:
  Mutex lock_;
  std::vector<int64_t> times_;
  std::vector<int> widths_;
};

struct Phase {
  int64_t bps;
  int seconds;
};

class CallVideoSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    field_trial::InitFieldTrialsFromString("Zelk-CustomizeVideoAdaption/Enabled/");
    clock_.AdvanceTime(1000);
    worker_ = rtc::Thread::Create();
    worker_->Start();
    real_encoders_ = CreateBuiltinVideoEncoderFactory();
    encoders_ = std::make_unique<test::LoadScriptedEncoderFactory>(real_encoders_.get(), &load_);
    decoders_ = CreateBuiltinVideoDecoderFactory();
  }
  void TearDown() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      if (send_ != nullptr) {
        send_->SetSource(nullptr, DegradationPreference::DISABLED);
        send_->Stop();
        sender_->DestroyVideoSendStream(send_);
      }
      for (VideoReceiveStream*& r : receive_) {
        if (r != nullptr) receiver_->DestroyVideoReceiveStream(r);
        r = nullptr;
      }
      sender_.reset();
      receiver_.reset();
    });
    queues_.WaitIdle();
    worker_->Stop();
    field_trial::InitFieldTrialsFromString(nullptr);
  }

  // `layers` simulcast layers of a `width`x`height` source, halving below
  // the top, from `encoders` (the fixture's when null). False when this
  // build makes no video streams.
  bool Make(int64_t first_bps, int layers = 2, int width = 640, int height = 360,
            const char* codec = "VP8",
            int stream_type = VideoEncoderConfig::kStreamTypeCamera,
            VideoEncoderFactory* encoders = nullptr) {
    const SdpVideoFormat format =
        std::string(codec) == "H264"
            ? SdpVideoFormat("H264", {{"packetization-mode", "1"}})
            : SdpVideoFormat(codec);
    capturer_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(width, height);
    forward_ = std::make_unique<Wire>(test::SweepLink(first_bps), 7);
    backward_ = std::make_unique<Wire>(test::SweepLink(0), 8);
    const std::vector<RtpExtension> extensions = {RtpExtension(kUriTransportSequenceNumber, 5),
                                                  RtpExtension(kUriFrameMarking, 6)};
    return worker_->Invoke<bool>(RTC_FROM_HERE, [&] {
      Call::Config config;
      config.task_queue_factory = &queues_;
      sender_ = std::make_unique<internal::CallImpl>(config);
      receiver_ = std::make_unique<internal::CallImpl>(config);
      forward_->SetDestination(receiver_.get());
      backward_->SetDestination(sender_.get());
      for (int i = 0; i < layers; ++i) {
        VideoReceiveStream::Config rc(backward_.get());
        VideoReceiveStream::Decoder decoder;
        decoder.payload_type = test::kSweepPayloadType;
        decoder.video_format = format;
        rc.decoders.push_back(decoder);
        rc.decoder_factory = decoders_.get();
        rc.rtp.remote_ssrc = test::kSweepSsrcs[i];
        rc.rtp.local_ssrc = test::kSweepReceiverSsrcs[i];
        rc.rtp.transport_cc = true;
        rc.rtp.nack.rtp_history_ms = 1000;
        rc.rtp.extensions = extensions;
        rc.renderer = &decoded_[i];
        receive_[i] = receiver_->CreateVideoReceiveStream(std::move(rc));
        if (receive_[i] == nullptr) return false;
        receive_[i]->Start();
      }
      VideoSendStream::Config sc(forward_.get());
      for (int i = 0; i < layers; ++i) {
        sc.rtp.ssrcs.push_back(test::kSweepSsrcs[i]);
        sc.rtp.rids.push_back("l" + std::to_string(i));
      }
      sc.rtp.payload_name = codec;
      sc.rtp.payload_type = test::kSweepPayloadType;
      sc.rtp.nack.rtp_history_ms = 1000;
      sc.rtp.extensions = extensions;
      sc.encoder_settings.encoder_factory = encoders ? encoders : encoders_.get();
      VideoEncoderConfig ec;
      ec.codec_type = format.name == "H264" ? kVideoCodecH264 : kVideoCodecVP8;
      ec.video_format = format;
      ec.number_of_streams = layers;
      ec.simulcast_layers.resize(layers);
      for (int i = 0; i < layers; ++i) ec.simulcast_layers[i].rid = "l" + std::to_string(i);
      ec.stream_type = stream_type;
      send_ = sender_->CreateVideoSendStream(std::move(sc), ec);
      if (send_ == nullptr) return false;
      send_->SetSource(capturer_.get(), DegradationPreference::MAINTAIN_RESOLUTION);
      send_->Start();
      return true;
    });
  }

  // One picture every frame interval; each waits until the queues (the
  // encoder, the pacer) have done what it asked before time moves on.
  void Run(const Phase& phase) {
    forward_->SetConfig(test::SweepLink(phase.bps));
    for (int64_t t = 0; t < phase.seconds * 1000; t += test::kSweepFrameIntervalMs) {
      capturer_->CaptureFrame(rtc::TimeMicros());
      ASSERT_TRUE(queues_.WaitIdle());
      for (int step = 0; step < test::kSweepFrameIntervalMs; step += kStepMs) {
        clock_.AdvanceTime(kStepMs);
        worker_->Invoke<void>(RTC_FROM_HERE, [&] {
          forward_->Deliver();
          backward_->Deliver();
        });
        ASSERT_TRUE(queues_.WaitIdle());
      }
    }
  }

  std::vector<int64_t> Arrivals(uint32_t ssrc) {
    return worker_->Invoke<std::vector<int64_t>>(RTC_FROM_HERE,
                                                 [&] { return forward_->arrivals(ssrc); });
  }

  rtc::ScopedFakeClock clock_;
  test::SwitchDecisions decisions_;
  test::WaitableTaskQueueFactory queues_;
  std::unique_ptr<rtc::Thread> worker_;
  // Real encoders reporting the encode times the test scripts.
  test::EncodeLoad load_;
  std::unique_ptr<VideoEncoderFactory> real_encoders_;
  std::unique_ptr<VideoEncoderFactory> encoders_;
  std::unique_ptr<VideoDecoderFactory> decoders_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  std::unique_ptr<Wire> forward_;
  std::unique_ptr<Wire> backward_;
  std::unique_ptr<internal::CallImpl> sender_;
  std::unique_ptr<internal::CallImpl> receiver_;
  VideoSendStream* send_ = nullptr;
  VideoReceiveStream* receive_[2] = {nullptr, nullptr};
  DecodeTimes decoded_[2];
};

// 320x180 + 640x360 at 15 fps down a sweep of constant limits and back:
// each switch completes within 500 ms of its decision (down: the top SSRC
// falls silent; up: the top layer's first decoded frame), at most one
// down-switch in any 10 s at one limit, and while packets of either layer
// arrive a frame decodes at least every 500 ms.
TEST_F(CallVideoSweepTest, SimulcastFollowsASweepOfLimitsAndBack) {
  const std::vector<Phase> sweep = {{1200000, 20}, {400000, 20}, {250000, 20}, {120000, 20},
                                    {250000, 20},  {400000, 20}, {1200000, 20}};
  if (!Make(sweep[0].bps)) GTEST_SKIP() << "this build has no video streams";
  const int64_t start_ms = rtc::TimeMillis();
  std::vector<std::pair<int64_t, int64_t>> phase_spans;
  for (const Phase& phase : sweep) {
    const int64_t from = rtc::TimeMillis();
    Run(phase);
    if (HasFatalFailure()) return;
    phase_spans.push_back({from, rtc::TimeMillis()});
  }
  const int64_t end_ms = rtc::TimeMillis();
  const std::vector<int64_t> top_arrivals = Arrivals(test::kSweepSsrcs[1]);
  std::vector<int64_t> all_arrivals = Arrivals(test::kSweepSsrcs[0]);
  all_arrivals.insert(all_arrivals.end(), top_arrivals.begin(), top_arrivals.end());
  std::sort(all_arrivals.begin(), all_arrivals.end());
  const std::vector<int64_t> top_decoded = decoded_[1].Get();
  std::vector<int64_t> all_decoded = decoded_[0].Get();
  all_decoded.insert(all_decoded.end(), top_decoded.begin(), top_decoded.end());
  std::sort(all_decoded.begin(), all_decoded.end());
  ASSERT_FALSE(all_decoded.empty());

  const std::vector<std::pair<int64_t, int>> decisions = decisions_.Get();
  int downs = 0, ups = 0;
  std::vector<int64_t> down_times;
  for (const auto& [at, layers] : decisions) {
    if (layers == 1) {
      ++downs;
      down_times.push_back(at);
      // The top SSRC's last packet before a second of silence.
      auto it = std::upper_bound(top_arrivals.begin(), top_arrivals.end(), at);
      int64_t last = at;
      while (it != top_arrivals.end() && *it - last < 1000) last = *it++;
      EXPECT_LE(last - at, kSwitchWithinMs) << "down-switch at " << at - start_ms << " ms";
    } else {
      ++ups;
      auto it = std::lower_bound(top_decoded.begin(), top_decoded.end(), at);
      const int64_t took = it == top_decoded.end() ? end_ms - at : *it - at;
      EXPECT_LE(took, kSwitchWithinMs) << "up-switch at " << at - start_ms << " ms";
    }
  }
  // The sweep goes where one layer fits and back to where both do.
  EXPECT_GE(downs, 1);
  EXPECT_GE(ups, 1);
  for (size_t i = 1; i < down_times.size(); ++i) {
    for (const auto& [from, to] : phase_spans) {
      if (down_times[i - 1] >= from && down_times[i] < to)
        EXPECT_GE(down_times[i] - down_times[i - 1], 10000)
            << "two down-switches at " << down_times[i - 1] - start_ms << " and "
            << down_times[i] - start_ms << " ms under one limit";
    }
  }
  // Back at the start's limit both layers decode.
  EXPECT_FALSE(top_decoded.empty());
  if (!top_decoded.empty()) EXPECT_GT(top_decoded.back(), end_ms - 1000);
  // Never 500 ms without a decoded frame while packets come: a pause may
  // start only where the link went quiet, and ends within 500 ms of the
  // first packet after it.
  std::vector<int64_t> decoded = all_decoded;
  decoded.push_back(end_ms);
  for (size_t i = 1; i < decoded.size(); ++i) {
    const int64_t a = decoded[i - 1], b = decoded[i];
    if (b - a <= kLongestPauseMs) continue;
    auto first = std::upper_bound(all_arrivals.begin(), all_arrivals.end(), a);
    if (first == all_arrivals.end() || *first >= b) continue;
    EXPECT_LE(b - std::max(a, *first), kLongestPauseMs)
        << "no frame from " << a - start_ms << " to " << b - start_ms << " ms, packets from "
        << *first - start_ms << " ms";
  }
}

// A 480x270 camera under a 40 kbps link: the sending Call's allocator
// closes it once (its switch told false for bandwidth, the encoder paused),
// and opens it again once the link has room and the 5 s average of what it
// is given reaches 75 kbps; the far side decodes again.
TEST_F(CallVideoSweepTest, SmallVideoClosesUnderFortyKbpsAndReopens) {
  test::RecordingVideoSwitch video_switch(test::kSweepSsrcs[0]);
  if (!Make(300000, 1, 480, 270)) GTEST_SKIP() << "this build has no video streams";
  auto frames_encoded = [&] {
    return worker_->Invoke<uint32_t>(RTC_FROM_HERE,
                                     [&] { return send_->GetStats().frames_encoded; });
  };
  Run({300000, 5});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(video_switch.calls().empty());
  ASSERT_GT(frames_encoded(), 0u);
  Run({40000, 15});
  if (HasFatalFailure()) return;
  EXPECT_EQ(video_switch.calls(), (std::vector<std::pair<bool, int>>{{false, 1}}));
  const uint32_t paused_at = frames_encoded();
  Run({40000, 3});
  if (HasFatalFailure()) return;
  EXPECT_LE(frames_encoded(), paused_at + 1);  // one may have been in flight
  Run({300000, 20});
  if (HasFatalFailure()) return;
  EXPECT_EQ(video_switch.calls(),
            (std::vector<std::pair<bool, int>>{{false, 1}, {true, 1}}));
  const std::vector<int64_t> decoded = decoded_[0].Get();
  ASSERT_FALSE(decoded.empty());
  EXPECT_GT(decoded.back(), rtc::TimeMillis() - 1000);
}

// 320x180 + 640x360 in maintain-resolution on a generous link under a CPU
// load the two layers cannot carry: with the custom rules the top layer
// closes (its SSRC falls silent, the base layer goes on) rather than shrink
// to the base layer's size or below, and opens again at 640 once the load
// goes; the stock rules lower the frame rate and keep it open.
class CallVideoCpuLoadTest : public CallVideoSweepTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(CallVideoCpuLoadTest, TopLayerClosesUnderLoadOnlyWithTheCustomRules) {
  const bool custom = GetParam();
  if (!custom) field_trial::InitFieldTrialsFromString("");
  if (!Make(2000000)) GTEST_SKIP() << "this build has no video streams";
  auto silent_for = [&](uint32_t ssrc, int64_t ms) {
    const std::vector<int64_t> a = Arrivals(ssrc);
    return a.empty() || rtc::TimeMillis() - a.back() > ms;
  };
  Run({2000000, 4});
  if (HasFatalFailure()) return;
  ASSERT_FALSE(silent_for(test::kSweepSsrcs[1], 200));
  load_.ms_per_640x360 = 900;
  // Up to 90 s of load: at the lowest frame rate each verdict of the
  // overuse detector takes its frames.
  bool closed = false;
  for (int i = 0; i < 90 && !closed; ++i) {
    Run({2000000, 1});
    if (HasFatalFailure()) return;
    closed = silent_for(test::kSweepSsrcs[1], 1000) && !silent_for(test::kSweepSsrcs[0], 500);
  }
  EXPECT_EQ(closed, custom);
  load_.ms_per_640x360 = 0;
  bool open = false;
  for (int i = 0; i < 30 && !open; ++i) {
    Run({2000000, 1});
    if (HasFatalFailure()) return;
    const std::vector<int> widths = decoded_[1].Widths();
    open = !silent_for(test::kSweepSsrcs[1], 200) && !widths.empty() && widths.back() == 640;
  }
  EXPECT_TRUE(open);
  // The top layer never went to the base layer's size or below.
  for (int width : decoded_[1].Widths()) ASSERT_GT(width, 320);
}

INSTANTIATE_TEST_SUITE_P(Rules, CallVideoCpuLoadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Custom" : "Stock";
                         });

// One 640x360 layer in maintain-resolution under a 150 kbps link with a
// high QP (above the VP8 high mark 95): only with the custom rules does the
// quality scaler step the picture down, which the far side decodes smaller.
class CallVideoQualityScalerTest : public CallVideoSweepTest,
                                   public ::testing::WithParamInterface<bool> {};

TEST_P(CallVideoQualityScalerTest, StepsDownInMaintainResolutionOnlyWithTheCustomRules) {
  const bool custom = GetParam();
  if (!custom) field_trial::InitFieldTrialsFromString("");
  if (!Make(150000, 1, 640, 360)) GTEST_SKIP() << "this build has no video streams";
  load_.qp = 110;
  Run({150000, 15});
  if (HasFatalFailure()) return;
  const std::vector<int> widths = decoded_[0].Widths();
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(*std::min_element(widths.begin(), widths.end()) < 640, custom);
}

INSTANTIATE_TEST_SUITE_P(Rules, CallVideoQualityScalerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Custom" : "Stock";
                         });

// One 640x360 layer in maintain-resolution on the custom rules under a
// heavy scripted load, as the far side sees it: the frame rate steps down
// first with the picture at full size, then the picture shrinks; once the
// load goes both climb back to 640 at the full rate.
TEST_F(CallVideoSweepTest, CpuLoadTradesFrameRateForSizeAtTheReceiverAndBack) {
  if (!Make(2000000, 1, 640, 360)) GTEST_SKIP() << "this build has no video streams";
  // Frames the far side decoded in the last second, and the last width.
  auto rate = [&] {
    const std::vector<int64_t> t = decoded_[0].Get();
    const int64_t since = rtc::TimeMillis() - 1000;
    return std::count_if(t.begin(), t.end(), [since](int64_t at) { return at > since; });
  };
  auto width = [&] {
    const std::vector<int> w = decoded_[0].Widths();
    return w.empty() ? 0 : w.back();
  };
  Run({2000000, 3});
  if (HasFatalFailure()) return;
  ASSERT_EQ(width(), 640);
  ASSERT_GE(rate(), 13);
  load_.ms_per_640x360 = 150;
  bool rate_first = false;
  bool shrunk = false;
  for (int i = 0; i < 120 && !shrunk; ++i) {
    Run({2000000, 1});
    if (HasFatalFailure()) return;
    if (width() == 640 && rate() <= 10) rate_first = true;
    shrunk = width() > 0 && width() < 640;
  }
  EXPECT_TRUE(shrunk);
  EXPECT_TRUE(rate_first);  // the rate went down before the size did
  load_.ms_per_640x360 = 0;
  bool back = false;
  for (int i = 0; i < 240 && !back; ++i) {
    Run({2000000, 1});
    if (HasFatalFailure()) return;
    back = width() == 640 && rate() >= 13;
  }
  EXPECT_TRUE(back);
}

// A screen stream over H.264 starts on the stand-in hardware encoder; when
// that gives up (-13) software takes the next picture, and the far side's
// decoded frames never stop for more than 200 ms.
TEST_F(CallVideoSweepTest, ScreenStartsOnTheStandInHardwareAndFallsBackWithoutAPause) {
  test::StandInLog log;
  test::FallbackFactory factory(&log);
  if (!Make(2000000, 1, 640, 360, "H264", VideoEncoderConfig::kStreamTypeScreen, &factory))
    GTEST_SKIP() << "this build has no video streams";
  Run({2000000, 3});
  if (HasFatalFailure()) return;
  EXPECT_GT(log.hardware_frames.load(), 0);
  EXPECT_EQ(log.software_frames.load(), 0);
  const int on_hardware = log.hardware_frames;
  log.give_up = true;
  Run({2000000, 3});
  if (HasFatalFailure()) return;
  EXPECT_LE(log.hardware_frames.load(), on_hardware + 1);
  EXPECT_GE(log.software_frames.load(), 40);  // 3 s at 15 fps
  const std::vector<int64_t> decoded = decoded_[0].Get();
  ASSERT_GE(decoded.size(), 80u);
  int64_t longest = 0;
  for (size_t i = 1; i < decoded.size(); ++i)
    longest = std::max(longest, decoded[i] - decoded[i - 1]);
  EXPECT_LE(longest, 200);
}

}  // namespace
}  // namespace webrtc
