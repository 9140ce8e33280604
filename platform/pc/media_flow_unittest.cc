// Audio and video between two of our engines: two peer connections on
// loopback with the real voice and video engines and Calls, media checked
// at the receiving side's statistics and remote video track.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/task_queue/task_queue_factory.h"
#include "audio/external_audio_encoded_data.h"
#include "media/base/test_pattern_capturer.h"
#include "media/engine/media_engine.h"
#include "media/engine/only_codec_factories_for_test.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "pc/test/legacy_stats.h"
#include "pc/test/media_peer_pair.h"
#include "system_wrappers/include/field_trial.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using test::MediaPeerPair;
using test::WaitUntil;

using test::SsrcValue;

class CountingSink : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    width = frame.width();
    rotation = frame.rotation();
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
  std::atomic<int> rotation{-1};
};

class MediaFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(ZELK_HAVE_CALL) || !defined(ZELK_HAVE_VOICE_ENGINE) || !defined(ZELK_HAVE_VIDEO_ENGINE)
    GTEST_SKIP() << "This build has no Call or no engines";
#endif
    task_queues_ = CreateDefaultTaskQueueFactory();
    calls_ = CreateCallFactory();
    capture_thread_ = rtc::Thread::Create();
    capture_thread_->Start();
    capturer_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(320, 180);
  }
  void TearDown() override {
    if (capturer_) capturer_->Stop();
    pair_.reset();
    if (capture_thread_) capture_thread_->Stop();
  }

  void MakePair(bool audio, bool video, bool rotation_switch = false,
                const std::function<void(cricket::MediaEngineDependencies*)>& engine_deps = {},
                std::function<void(SessionDescriptionInterface*)> offer_to_callee = {}) {
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queues_.get();
    if (engine_deps) engine_deps(&deps);
    std::unique_ptr<cricket::MediaEngineInterface> engine = cricket::CreateMediaEngine(std::move(deps));
    MediaPeerPair::Options o;
    o.audio = audio;
    o.video = video;
    o.call_factory = calls_.get();
    o.task_queue_factory = task_queues_.get();
    o.caller_video_source = capturer_;
    o.offer_to_callee = std::move(offer_to_callee);
    // Before the peer connections are made: they read the engine's list then.
    if (rotation_switch) {
      o.after_engine_init = [](cricket::MediaEngineInterface* e) {
        e->video()->SetRotationSwitch(true);
        const std::vector<RtpExtension> list = e->video()->GetRtpHeaderExtensions();
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[0], RtpExtension(kUriVideoOrientation, 1));
        EXPECT_EQ(list[1], RtpExtension(kUriFrameMarking, 2));
      };
    }
    pair_ = std::make_unique<MediaPeerPair>(o, std::move(engine));
  }

  std::unique_ptr<TaskQueueFactory> task_queues_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<rtc::Thread> capture_thread_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  std::unique_ptr<MediaPeerPair> pair_;
};

TEST_F(MediaFlowTest, AudioFlowsBothWays) {
  MakePair(true, false);
  ASSERT_TRUE(pair_->Connect());
  for (PeerConnectionInterface* receiver : {pair_->callee_proxy(), pair_->caller_proxy()}) {
    EXPECT_TRUE(WaitUntil([&] {
      return SsrcValue(receiver, "audio", "recv", StatsValueName::kPacketsReceived) > 20;
    }, 8000));
  }
  EXPECT_GT(SsrcValue(pair_->caller_proxy(), "audio", "send", StatsValueName::kBytesSent), 0);
  EXPECT_EQ(0u, pair_->callee()->srtp_stats().unprotect.dropped());
}

TEST_F(MediaFlowTest, VideoReachesTheRemoteTrack) {
  MakePair(false, true);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  rtc::scoped_refptr<MediaStreamTrackInterface> track =
      pair_->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(track);
  CountingSink sink;
  auto* video = static_cast<VideoTrackInterface*>(track.get());
  video->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  EXPECT_TRUE(WaitUntil([&] { return sink.frames >= 5; }, 10000));
  EXPECT_EQ(320, sink.width);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kPacketsReceived), 0);
  video->GetSource()->RemoveSink(&sink);
}

// The mean luma of each frame's picture, kept for the last one.
class LumaSink : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    rtc::scoped_refptr<I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
    int64_t sum = 0;
    for (int y = 0; y < i420->height(); ++y) {
      for (int x = 0; x < i420->width(); ++x) sum += i420->DataY()[y * i420->StrideY() + x];
    }
    luma = static_cast<int>(sum / (i420->width() * i420->height()));
    ++frames;
  }
  // Waits until `n` more frames came and the last one is dark or not.
  bool WaitFor(bool dark, int n = 5) {
    const int want = frames + n;
    return WaitUntil([&] { return frames >= want && (luma < 20) == dark; }, 10000);
  }
  std::atomic<int> frames{0};
  std::atomic<int> luma{-1};
};

// A disabled track gives the sinks added through it black frames: the
// sender's encoder (so the far side sees black), and a remote track's own
// sinks. Sinks on the source itself keep the picture.
TEST_F(MediaFlowTest, ADisabledTrackGivesItsSinksBlackFrames) {
  MakePair(false, true);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  rtc::scoped_refptr<MediaStreamTrackInterface> remote =
      pair_->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(remote);
  auto* remote_video = static_cast<VideoTrackInterface*>(remote.get());
  LumaSink through_track, on_source;
  remote_video->AddOrUpdateSink(&through_track, rtc::VideoSinkWants());
  remote_video->GetSource()->AddOrUpdateSink(&on_source, rtc::VideoSinkWants());
  ASSERT_TRUE(through_track.WaitFor(false));

  rtc::scoped_refptr<MediaStreamTrackInterface> local;
  for (const auto& sender : pair_->caller_proxy()->GetSenders()) {
    if (sender->track() && sender->track()->kind() == MediaStreamTrackInterface::kVideoKind) {
      local = sender->track();
    }
  }
  ASSERT_TRUE(local);
  local->set_enabled(false);
  EXPECT_TRUE(on_source.WaitFor(true)) << on_source.luma;
  local->set_enabled(true);
  EXPECT_TRUE(on_source.WaitFor(false)) << on_source.luma;

  remote_video->set_enabled(false);
  EXPECT_TRUE(through_track.WaitFor(true)) << through_track.luma;
  EXPECT_TRUE(on_source.WaitFor(false)) << on_source.luma;
  remote_video->set_enabled(true);
  EXPECT_TRUE(through_track.WaitFor(false)) << through_track.luma;
  remote_video->RemoveSink(&through_track);
  remote_video->GetSource()->RemoveSink(&on_source);
}

// Both kinds in one bundle, then the values the room control's statistics
// report reads, each with a plausible value.
TEST_F(MediaFlowTest, BundledAudioAndVideoHavePlausibleStats) {
  MakePair(true, true);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  ASSERT_TRUE(WaitUntil([&] {
    return SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kFramesDecoded) >= 5 &&
           SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived) > 20 &&
           // Playout pulls on its own thread, which a loaded machine starts late.
           SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kTotalSamplesReceived) > 0;
  }, 10000));
  struct Expect {
    bool caller;  // whose report
    const char* media;
    const char* direction;
    const char* name;
    int64_t min;
    int64_t max;
  };
  const Expect cases[] = {
      {true, "audio", "send", StatsValueName::kPacketsSent, 20, 100000},
      {true, "audio", "send", StatsValueName::kBytesSent, 500, 100000000},
      {true, "audio", "send", StatsValueName::kPacketsLost, 0, 0},
      {false, "audio", "recv", StatsValueName::kPacketsReceived, 20, 100000},
      {false, "audio", "recv", StatsValueName::kBytesReceived, 500, 100000000},
      {false, "audio", "recv", StatsValueName::kTotalSamplesReceived, 1, 1000000000},
      {true, "video", "send", StatsValueName::kPacketsSent, 5, 1000000},
      {true, "video", "send", StatsValueName::kFrameWidthSent, 320, 320},
      {true, "video", "send", StatsValueName::kFramesEncoded, 5, 100000},
      {false, "video", "recv", StatsValueName::kFrameWidthReceived, 320, 320},
      {false, "video", "recv", StatsValueName::kFrameHeightReceived, 180, 180},
      {false, "video", "recv", StatsValueName::kFramesDecoded, 5, 100000},
      {false, "video", "recv", StatsValueName::kPacketsLost, 0, 0},
  };
  for (const Expect& c : cases) {
    PeerConnectionInterface* pc = c.caller ? pair_->caller_proxy() : pair_->callee_proxy();
    int64_t v = SsrcValue(pc, c.media, c.direction, c.name);
    EXPECT_GE(v, c.min) << c.media << " " << c.direction << " " << c.name;
    EXPECT_LE(v, c.max) << c.media << " " << c.direction << " " << c.name;
  }
  EXPECT_EQ(0u, pair_->callee()->srtp_stats().unprotect.dropped());
  EXPECT_EQ(0u, pair_->caller()->srtp_stats().unprotect.dropped());
}

// With the rotation switch on the video engine offers only the orientation
// and the system's own extensions, numbered from 1; bundled with audio (whose
// audio level is 1 too) no id may name two extensions, and video with its
// rotation still reaches the far side.
TEST_F(MediaFlowTest, RotationSwitchRenumbersTheBundleAndVideoFlows) {
  MakePair(true, true, /*rotation_switch=*/true);
  capturer_->set_rotation(kVideoRotation_90);
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  const SessionDescriptionInterface* offer = pair_->caller_proxy()->local_description();
  ASSERT_NE(offer, nullptr);
  std::map<int, std::string> uri_of;
  bool video_orientation_first = false;
  for (const cricket::MediaContentDescription& m : offer->description()->contents()) {
    if (m.type == cricket::MEDIA_TYPE_VIDEO && m.extensions.size() >= 2) {
      video_orientation_first = m.extensions[0].uri == kUriVideoOrientation &&
                                m.extensions[1].uri == kUriFrameMarking;
    }
    for (const RtpExtension& e : m.extensions) {
      auto it = uri_of.emplace(e.id, e.uri).first;
      EXPECT_EQ(it->second, e.uri) << "id " << e.id << " names two extensions";
    }
  }
  EXPECT_TRUE(video_orientation_first);
  rtc::scoped_refptr<MediaStreamTrackInterface> track =
      pair_->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(track);
  CountingSink sink;
  auto* video = static_cast<VideoTrackInterface*>(track.get());
  video->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  EXPECT_TRUE(WaitUntil([&] { return sink.frames >= 5; }, 10000));
  EXPECT_EQ(sink.rotation, kVideoRotation_90);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kPacketsReceived), 0);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived), 0);
  video->GetSource()->RemoveSink(&sink);
}

class SeiTexts : public SeiObserver {
 public:
  void OnRecvSEIMsg(const char* data, int length) override {
    std::lock_guard<std::mutex> lock(mu_);
    texts_.emplace_back(data, length);
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(std::count(texts_.begin(), texts_.end(), text));
  }

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
};

// Frames decoded by each video receive stream of `pc`, by SSRC.
std::map<std::string, int64_t> DecodedBySsrc(PeerConnectionInterface* pc) {
  std::map<std::string, int64_t> out;
  for (const StatsReport& r : test::GetLegacyStats(pc)) {
    const std::string* media = r.FindValue(StatsValueName::kMediaType);
    const std::string* decoded = r.FindValue(StatsValueName::kFramesDecoded);
    const std::string* ssrc = r.FindValue(StatsValueName::kSsrc);
    if (r.type != StatsReport::kStatsReportTypeSsrc || !media || *media != "video" || !decoded ||
        !ssrc || r.id.find("recv") == std::string::npos)
      continue;
    out[*ssrc] = std::stoll(*decoded);
  }
  return out;
}

// H.264 simulcast (160x90 + 320x180) from one peer connection to another:
// once both layers decode, the application's SEI text reaches the far
// side's observer repeat + 1 times from each layer, and no more. Simulcast
// by rid signals no SSRCs and the callee answers without simulcast, so the
// offer it gets names the layers' SSRCs, as a server in between would: the
// first layer's stream is then signalled, the second the default one.
// The small pictures use far less than the estimate, so this also shows
// that a sender's own low use does not shut its upper layer.
TEST_F(MediaFlowTest, SeiTextOnH264SimulcastReachesTheObserverFromEachLayer) {
  MakePair(
      false, false, false,
      [](cricket::MediaEngineDependencies* deps) {
        deps->video_encoder_factory = std::make_unique<test::OnlyEncoders>("H264", "1");
        deps->video_decoder_factory = std::make_unique<test::OnlyDecoders>("H264", "1");
      },
      [this](SessionDescriptionInterface* offer) {
        auto sender = MediaPeerPair::SenderOf(pair_->caller_proxy(), cricket::MEDIA_TYPE_VIDEO);
        ASSERT_TRUE(sender);
        cricket::StreamParams sp;
        sp.id = "caller_video";
        sp.stream_ids = {"caller_stream"};
        cricket::SsrcGroup sim(cricket::kSimSsrcGroupSemantics, {});
        for (const RtpEncodingParameters& e : sender->GetParameters().encodings) {
          sp.ssrcs.push_back(e.ssrc.value_or(0));
          sim.ssrcs.push_back(e.ssrc.value_or(0));
        }
        sp.ssrc_groups.push_back(sim);
        for (cricket::MediaContentDescription& m : offer->description()->contents())
          if (m.type == cricket::MEDIA_TYPE_VIDEO) m.streams.push_back(sp);
      });
  SeiTexts sei;
  pair_->callee_proxy()->SetSeiObserver(&sei);
  RtpTransceiverInit init;
  init.stream_ids = {"caller_stream"};
  for (const char* rid : {"l0", "l1"}) {
    RtpEncodingParameters e;
    e.rid = rid;
    e.scale_resolution_down_by = init.send_encodings.empty() ? 2.0 : 1.0;
    init.send_encodings.push_back(e);
  }
  ASSERT_TRUE(pair_->caller_proxy()
                  ->AddTransceiver(CreateVideoTrack("caller_video", capturer_.get()), init)
                  .ok());
  capturer_->Start(capture_thread_.get(), 15);
  ASSERT_TRUE(pair_->Connect());
  // Both layers decode before the text is set, so each carries all of it.
  ASSERT_TRUE(WaitUntil([&] {
    const std::map<std::string, int64_t> decoded = DecodedBySsrc(pair_->callee_proxy());
    int layers = 0;
    for (const auto& entry : decoded) layers += entry.second >= 5;
    return layers == 2;
  }, 20000)) << [&] {
    // What each layer's SSRC sent, to tell a silent layer from a lost one.
    auto* channel = static_cast<cricket::VideoMediaChannel*>(
        pair_->caller()->media_channel_for_testing(
            MediaPeerPair::MidOf(pair_->caller_proxy(), cricket::MEDIA_TYPE_VIDEO)));
    cricket::VideoMediaInfo info;
    pair_->worker_thread()->Invoke<void>(RTC_FROM_HERE, [&] { channel->GetStats(&info); });
    std::string sent;
    for (const cricket::VideoSenderInfo& sender : info.senders)
      for (const auto& sub : sender.stats.substreams)
        sent += " " + std::to_string(sub.first) + ": " + std::to_string(sub.second.packets_sent);
    return "packets sent by SSRC:" + sent;
  }();
  const std::string text = "sei through the peers";
  constexpr int kRepeat = 5;
  EXPECT_FALSE(pair_->caller_proxy()->SendSEIMsg(text.c_str(), 0));
  ASSERT_TRUE(pair_->caller_proxy()->SendSEIMsg(text.c_str(), kRepeat));
  // Each layer carries it at most repeat + 1 times, so the total shows
  // that both did.
  EXPECT_TRUE(WaitUntil([&] { return sei.Count(text) >= 2 * (kRepeat + 1); }, 10000));
  // A second's worth of frames more brings no further copy.
  const int before = DecodedBySsrc(pair_->callee_proxy()).begin()->second;
  EXPECT_TRUE(WaitUntil([&] {
    return DecodedBySsrc(pair_->callee_proxy()).begin()->second >= before + 15;
  }, 10000));
  EXPECT_EQ(sei.Count(text), 2 * (kRepeat + 1));
  pair_->callee_proxy()->SetSeiObserver(nullptr);
}

// The application's own Opus frames through the send stream's pre-encoded
// hook, in the custom-capture setup this path serves: the engine's audio
// device records nothing (nobody writes to it), so the hook is the stream's
// only source. The far side decodes and plays the tone, and the caller
// sends exactly one packet per frame pushed.
class PreEncodedAudio : public ExternalAudioEncodedDataSource, public rtc::RefCountInterface {
 public:
  void AddSink(ExternalAudioEncodedDataSink* sink) override {
    std::lock_guard<std::mutex> lock(mu_);
    sink_ = sink;
  }
  void RemoveSink(ExternalAudioEncodedDataSink* sink) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (sink_ == sink) sink_ = nullptr;
  }
  // False while no send stream listens.
  bool Push(const ExternalEncodedAudioFrame& frame) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!sink_) return false;
    sink_->OnExternalAudioEncodedData(frame);
    return true;
  }

 private:
  std::mutex mu_;
  ExternalAudioEncodedDataSink* sink_ = nullptr;
};

TEST_F(MediaFlowTest, PreEncodedAudioIsPlayedOnTheFarSide) {
  constexpr int kRate = 48000;
  auto* playout = new RecordingRenderer(kRate, 1, kRate * 30);
  MakePair(true, false, false, [&](cricket::MediaEngineDependencies* deps) {
    // Custom capture: a device with no recording source.
    deps->adm = CreateVirtualAudioDeviceModule(task_queues_.get(), nullptr,
                                               std::unique_ptr<AudioRenderer>(playout));
  });
  rtc::scoped_refptr<rtc::RefCountedObject<PreEncodedAudio>> source(
      new rtc::RefCountedObject<PreEncodedAudio>());
  CustomEncodedDataDependencies hooks;
  hooks.audio_send = source;
  pair_->caller_proxy()->SetCustomEncodedDataDependencies(hooks);
  ASSERT_TRUE(pair_->Connect());
  std::unique_ptr<AudioEncoder> encoder = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(
      111, SdpAudioFormat("opus", 48000, 2));
  ASSERT_NE(encoder, nullptr);
  const size_t channels = encoder->NumChannels();
  constexpr int kBlock = kRate / 100;
  constexpr double kPi = 3.14159265358979323846;
  uint32_t timestamp = 0;
  int pushed = 0;
  std::vector<uint8_t> encoded;
  auto next = std::chrono::steady_clock::now();
  // 3 s of a 1 kHz tone, paced as a live source.
  for (int step = 0; step < 300; ++step) {
    std::vector<int16_t> block(kBlock * channels);
    for (int i = 0; i < kBlock; ++i) {
      for (size_t c = 0; c < channels; ++c)
        block[i * channels + c] =
            static_cast<int16_t>(8000 * std::sin(2 * kPi * 1000.0 * (step * kBlock + i) / kRate));
    }
    encoded.clear();
    const AudioEncoder::EncodedInfo info =
        encoder->Encode(timestamp, block.data(), block.size(), &encoded);
    timestamp += kBlock;
    if (info.encoded_bytes > 0) {
      ExternalEncodedAudioFrame frame;
      frame.data = encoded.data();
      frame.size = encoded.size();
      frame.timestamp = info.encoded_timestamp;
      ASSERT_TRUE(source->Push(frame));
      ++pushed;
    }
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  ASSERT_TRUE(WaitUntil([&] {
    return SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived) >=
           pushed * 9 / 10;
  }, 5000));
  // Nothing but the frames went out on the stream's SSRC.
  EXPECT_EQ(SsrcValue(pair_->caller_proxy(), "audio", "send", StatsValueName::kPacketsSent), pushed);
  EXPECT_GT(SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kTotalSamplesReceived),
            0);
  // The tone in the far side's playout: loud, and about 2000 zero
  // crossings a second.
  const std::vector<int16_t> played = playout->samples();
  int64_t best_crossings = 0;
  double best_rms = 0;
  for (size_t at = 0; at + kRate / 2 <= played.size(); at += kRate / 2) {
    double sum = 0;
    int64_t crossings = 0;
    for (size_t i = at; i < at + kRate / 2; ++i) {
      sum += double{played[i]} * played[i];
      if (i > at && (played[i - 1] < 0) != (played[i] < 0)) ++crossings;
    }
    const double rms = std::sqrt(sum / (kRate / 2));
    if (rms > best_rms) {
      best_rms = rms;
      best_crossings = crossings * 2;
    }
  }
  EXPECT_GT(best_rms, 8000 / std::sqrt(2.0) * 0.3);
  EXPECT_NEAR(best_crossings, 2000, 200);
  pair_->caller_proxy()->SetCustomEncodedDataDependencies(CustomEncodedDataDependencies());
}

// Loss between SRTP and the transport shows in the receiver's counts.
TEST_F(MediaFlowTest, LinkSimulatorLossShowsAtTheReceiver) {
  MakePair(true, false);
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 20;
  config.queue_delay_ms = 20;
  pair_->caller()->InsertLinkSimulator(config, 5);
  ASSERT_TRUE(pair_->Connect());
  ASSERT_TRUE(WaitUntil([&] {
    return SsrcValue(pair_->callee_proxy(), "audio", "recv", StatsValueName::kPacketsReceived) > 100;
  }, 10000));
  SrtpTransport::LinkStats out = pair_->caller()->link_stats(true);
  EXPECT_GT(out.lost, 0u);
  EXPECT_GT(out.delivered, out.lost);
}

// An application that stamps its frames with wall time (an own clock ahead of
// ours) still has its losses repaired: resends were held back for packets that
// seemed captured only now, for good, so every loss cost frames until a key frame.
TEST_F(MediaFlowTest, LossIsRepairedForFramesStampedWithWallTime) {
  MakePair(false, true);
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 10;
  config.queue_delay_ms = 5;
  pair_->caller()->InsertLinkSimulator(config, 17);
  ASSERT_TRUE(pair_->Connect());
  const auto wall_us = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
  };
  for (int i = 0; i < 100; ++i) {
    capturer_->CaptureFrame(wall_us());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  const auto encoded = [&] {
    return SsrcValue(pair_->caller_proxy(), "video", "send", StatsValueName::kFramesEncoded);
  };
  const auto decoded = [&] {
    return SsrcValue(pair_->callee_proxy(), "video", "recv", StatsValueName::kFramesDecoded);
  };
  ASSERT_GT(encoded(), 60);
  // The last resends are in within a few round trips of the link.
  EXPECT_TRUE(WaitUntil([&] { return decoded() >= encoded() * 95 / 100; }, 5000))
      << decoded() << " of " << encoded() << " frames decoded";
  EXPECT_GT(SsrcValue(pair_->caller_proxy(), "video", "send", StatsValueName::kNacksReceived), 0);
}

// The factory's capabilities come from the engines' codec lists: video
// offers FlexFEC by default and CRs FEC only under its version trial.
TEST(FactoryCapabilitiesTest, FecMechanismsFollowTheTrials) {
#if !defined(ZELK_HAVE_VOICE_ENGINE) || !defined(ZELK_HAVE_VIDEO_ENGINE)
  GTEST_SKIP() << "This build has no engines";
#endif
  struct Case {
    const char* trials;
    bool crsfec;
  } cases[] = {{"", false}, {"Zelk-FECVersion/version:2.0/", true},
               {"Zelk-FECVersion/version:1.0/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    field_trial::InitFieldTrialsFromString(c.trials);
    std::unique_ptr<TaskQueueFactory> task_queues = CreateDefaultTaskQueueFactory();
    PeerConnectionFactoryDependencies deps;
    cricket::MediaEngineDependencies media;
    media.task_queue_factory = task_queues.get();
    deps.media_engine = cricket::CreateMediaEngine(std::move(media));
    rtc::scoped_refptr<PeerConnectionFactoryInterface> factory =
        CreateModularPeerConnectionFactory(std::move(deps));
    ASSERT_TRUE(factory);
    const RtpCapabilities video = factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_VIDEO);
    auto has = [&](FecMechanism m) {
      return std::find(video.fec.begin(), video.fec.end(), m) != video.fec.end();
    };
    EXPECT_TRUE(has(FecMechanism::kFlexfec));
    EXPECT_EQ(c.crsfec, has(FecMechanism::kCrsfec));
    bool vp8 = false;
    for (const RtpCodecCapability& codec : video.codecs) vp8 |= codec.name == "VP8";
    EXPECT_TRUE(vp8);
    const RtpCapabilities audio = factory->GetRtpReceiverCapabilities(cricket::MEDIA_TYPE_AUDIO);
    ASSERT_FALSE(audio.codecs.empty());
    EXPECT_EQ("opus", audio.codecs[0].name);
    EXPECT_TRUE(factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_DATA).codecs.empty());
  }
  field_trial::InitFieldTrialsFromString("");
}

}  // namespace
}  // namespace webrtc
