// The send stream's own rules, with a recording stand-in for the video
// stream encoder: negotiation switches through the registry, the paused
// encoder while negotiated video is off, key-frame requests, storage.

#include "video/video_send_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace {

// Stands in for the encoder the stream drives and stores what each call passed, for the tests to
// read back. Key-frame counts and bitrate targets are written under lock_; the other fields are
// written without it, so a test reads them after the call that changes them has finished on the
// worker. A mirror or rotation of -1 means the setter was never called.
class RecordingEncoder : public VideoStreamEncoderInterface {
 public:
  void AddAdaptationResource(rtc::scoped_refptr<Resource>) override {}
  std::vector<rtc::scoped_refptr<Resource>> GetAdaptationResources() override { return {}; }
  void SetSource(rtc::VideoSourceInterface<VideoFrame>*, const DegradationPreference&) override {}
  // Kept so that a test can play the encoder's part and call into the stream, as the adaptation
  // text test does.
  void SetSink(EncoderSink* sink, bool) override { sink_ = sink; }
  void SetStartBitrate(int) override {}
  void SendKeyFrame() override {
    MutexLock lock(&lock_);
    ++key_frames;
  }
  void OnBitrateUpdated(uint32_t target, uint32_t, uint32_t, uint8_t, int64_t, double) override {
    MutexLock lock(&lock_);
    targets.push_back(target);
  }
  void ConfigureEncoder(VideoEncoderConfig, size_t) override { ++configured; }
  void Stop() override {}
  void SetVideoEncoderMirror(int mirror) override { this->mirror = mirror; }
  void SetVideoEncoderRotation(int rotation) override { this->rotation = rotation; }
  void EnableVideoEncoder(bool enable, int value) override {
    enable_calls.emplace_back(enable, value);
  }
  void SetStreamRole(bool is_screen) override { screen = is_screen; }
  void SetUserEnableSvc(bool enable) override { svc = enable; }
  void SetUserControlAdaption(bool user_control) override { user_adaption = user_control; }
  // A fixed 57600 pixels, which the steering test expects to come back unchanged through the
  // stream's own GetFramePixelCount.
  int GetFramePixelCount() const override { return 320 * 180; }
  Stats GetStats() const override { return Stats(); }
  void OnFrame(const VideoFrame&) override {}

  std::vector<uint32_t> Targets() {
    MutexLock lock(&lock_);
    return targets;
  }

  Mutex lock_;
  std::vector<uint32_t> targets;
  int key_frames = 0;
  int configured = 0;
  int mirror = -1;
  int rotation = -1;
  bool screen = false;
  bool svc = false;
  bool user_adaption = false;
  std::vector<std::pair<bool, int>> enable_calls;
  EncoderSink* sink_ = nullptr;
};

// Reports success for each packet and drops it, so the stream can run without a network.
class NullTransport : public Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
};

// Notes the switches the stream sends through the object registry. The tests register it under a
// name ending in a layer's SSRC, such as "videoSwitch501", so each instance shows what one layer
// was told.
class RecordingSwitch : public SwitchObserver {
 public:
  void OnVideoSwitch(bool enabled, int type) override { video.emplace_back(enabled, type); }
  void OnSimulcastSwitch(int layer, int type) override { simulcast.emplace_back(layer, type); }
  std::vector<std::pair<bool, int>> video;
  std::vector<std::pair<int, int>> simulcast;
};

// Builds a started two-layer VP8 stream on a worker thread of its own. The test body runs on a
// different thread, so it reaches the stream through OnWorker, apart from the calls meant to come
// from elsewhere.
class VideoSendStreamTest : public ::testing::Test {
 protected:
  VideoSendStreamTest() : worker_(rtc::Thread::Create()) {
    worker_->Start();
    VideoSendStream::Config config(&transport_);
    // The tests build registry names and expected statistics from these two SSRCs, so a change
    // here has to be repeated there. There is one SSRC for each of the two encoder streams
    // configured below.
    config.rtp.ssrcs = {501, 502};
    config.rtp.payload_name = "VP8";
    config.rtp.payload_type = 96;
    config.rtp.nack.rtp_history_ms = 1000;
    VideoEncoderConfig encoder_config;
    encoder_config.codec_type = kVideoCodecVP8;
    encoder_config.number_of_streams = 2;
    auto encoder = std::make_unique<RecordingEncoder>();
    // Taken before the unique_ptr is moved into the stream. The stream owns the encoder from then
    // on, so this pointer is valid only while stream_ is.
    encoder_ = encoder.get();
    // Invoke waits for the lambda to finish, which is why capturing the constructor's locals by
    // reference works here.
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      CallStreamDependencies deps;
      deps.worker_thread = worker_.get();
      stream_ = std::make_unique<internal::VideoSendStream>(std::move(config), encoder_config, deps,
                                                            std::move(encoder));
      stream_->Start();
    });
  }
  ~VideoSendStreamTest() override {
    // The stream has to be destroyed on the thread that made it, and before that thread stops,
    // since a stopped worker could not run this call.
    worker_->Invoke<void>(RTC_FROM_HERE, [this] { stream_.reset(); });
    worker_->Stop();
  }

  // Returns once the functor has run on the worker, so a test can check results on the next line.
  // Tasks the functor itself posted may still be waiting; Flush queues an empty call behind them
  // and waits for that.
  template <typename F>
  void OnWorker(F&& f) {
    worker_->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }
  // Runs what the stream posted to its worker.
  void Flush() { OnWorker([] {}); }

  // The stable rate equals the target, so the tests have one number to reason about.
  BitrateAllocationUpdate Update(int64_t bps) {
    BitrateAllocationUpdate update;
    update.target_bitrate_bps = bps;
    update.stable_target_bitrate_bps = bps;
    update.round_trip_time_ms = 30;
    return update;
  }

  NullTransport transport_;
  std::unique_ptr<rtc::Thread> worker_;
  RecordingEncoder* encoder_ = nullptr;
  std::unique_ptr<internal::VideoSendStream> stream_;
};

// Value -1 is the whole-video switch: both layers' switches are told (false, 2), and allocations
// arriving while video is off reach the encoder as 0. Turning it on again has to send the last
// allocation once more without waiting for the allocator.
TEST_F(VideoSendStreamTest, NegotiatedVideoSwitchesEveryLayerAndPausesTheEncoder) {
  RecordingSwitch switch_a, switch_b;
  ObjectRegistry::RegisterTyped<SwitchObserver>("videoSwitch501", &switch_a);
  ObjectRegistry::RegisterTyped<SwitchObserver>("videoSwitch502", &switch_b);

  OnWorker([&] { stream_->OnBitrateUpdated(Update(500000)); });
  OnWorker([&] { stream_->EnableVideoEncoder(false, -1); });
  EXPECT_EQ(switch_a.video, (std::vector<std::pair<bool, int>>{{false, 2}}));
  EXPECT_EQ(switch_b.video, (std::vector<std::pair<bool, int>>{{false, 2}}));
  // While off, every allocation reaches the encoder as 0.
  OnWorker([&] { stream_->OnBitrateUpdated(Update(600000)); });
  OnWorker([&] { stream_->OnBitrateUpdated(Update(700000)); });
  // Counted just before switching on. One more entry is expected after it, so the last target is
  // the re-applied one and the two before it are the zeros from the 600000 and 700000 updates.
  const size_t before_on = encoder_->Targets().size();
  OnWorker([&] { stream_->EnableVideoEncoder(true, -1); });
  Flush();
  std::vector<uint32_t> targets = encoder_->Targets();
  ASSERT_EQ(targets.size(), before_on + 1);  // re-applied once
  EXPECT_GT(targets.back(), 0u);
  EXPECT_EQ(targets[targets.size() - 2], 0u);
  EXPECT_EQ(targets[targets.size() - 3], 0u);
  EXPECT_EQ(switch_a.video.back(), std::make_pair(true, 2));
  // The whole-video switch never reaches the encoder itself.
  EXPECT_TRUE(encoder_->enable_calls.empty());

  // The registry holds pointers to objects on this test's stack, so the names are removed before
  // those objects go away.
  ObjectRegistry::Unregister("videoSwitch501");
  ObjectRegistry::Unregister("videoSwitch502");
}

// Value 1 takes another path: the layer's simulcast switch hears (0, 2), and the encoder's own
// EnableVideoEncoder is not called.
TEST_F(VideoSendStreamTest, MultiLayerSwitchGoesToTheSimulcastSwitches) {
  RecordingSwitch layer;
  ObjectRegistry::RegisterTyped<SwitchObserver>("simulcastSwitch502", &layer);
  OnWorker([&] { stream_->EnableVideoEncoder(false, 1); });
  EXPECT_EQ(layer.simulcast, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_TRUE(encoder_->enable_calls.empty());
  ObjectRegistry::Unregister("simulcastSwitch502");
}

// Value 0 is passed to the encoder. Enabling also re-applies the last allocation, so one target is
// added; disabling adds none. The re-apply is a posted task, hence the Flush before each count.
TEST_F(VideoSendStreamTest, OtherKindsReachTheEncoderAndReapply) {
  OnWorker([&] { stream_->OnBitrateUpdated(Update(500000)); });
  const size_t before = encoder_->Targets().size();
  OnWorker([&] { stream_->EnableVideoEncoder(true, 0); });
  Flush();
  EXPECT_EQ(encoder_->enable_calls, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(encoder_->Targets().size(), before + 1);
  OnWorker([&] { stream_->EnableVideoEncoder(false, 0); });
  Flush();
  EXPECT_EQ(encoder_->Targets().size(), before + 1);  // no re-apply when off
}

TEST_F(VideoSendStreamTest, SteeringOperationsReachTheEncoder) {
  OnWorker([&] {
    stream_->SetVideoEncoderMirror(1);
    stream_->SetVideoEncoderRotation(90);
    stream_->SetStreamRole(true);
    stream_->SetUserEnableSvc(true);
    stream_->SetUserControlAdaption(true);
    stream_->RequestKeyFrame();
    // A null text is refused whatever the count. For a valid text the limit lies between the next
    // two calls: 30 repeats are accepted and 31 are not.
    EXPECT_FALSE(stream_->SendSEIMsg(nullptr, 3));
    EXPECT_FALSE(stream_->SendSEIMsg("x", 31));
    EXPECT_TRUE(stream_->SendSEIMsg("x", 30));
  });
  EXPECT_EQ(encoder_->mirror, 1);
  EXPECT_EQ(encoder_->rotation, 90);
  EXPECT_TRUE(encoder_->screen);
  EXPECT_TRUE(encoder_->svc);
  EXPECT_TRUE(encoder_->user_adaption);
  EXPECT_EQ(encoder_->key_frames, 1);
  EXPECT_EQ(stream_->GetFramePixelCount(), 320 * 180);
}

TEST(RtpVideoSenderStorageTest, PacketsKeptByBitrate) {
  struct Case {
    int64_t bps;
    size_t packets;
  };
  // The cases sit on both sides of each tier edge and fit a comparison in whole kbps: 1000900 bps
  // counts as 1000 and keeps 800 packets, while 1001000 bps counts as 1001 and moves to 1600.
  const Case kCases[] = {{0, 800},          {1000000, 800},  {1000900, 800}, {1001000, 1600},
                         {2000999, 1600},   {2001000, 2400}, {2500000, 2400}};
  for (const Case& c : kCases)
    EXPECT_EQ(RtpVideoSender::StorageForBitrate(c.bps), c.packets) << c.bps;
}

// Nothing has been sent, yet both layers have to appear, with zero counts and in SSRC order in the
// FEC text.
TEST_F(VideoSendStreamTest, StatsListEveryLayer) {
  webrtc::VideoSendStream::Stats stats;
  OnWorker([&] { stats = stream_->GetStats(); });
  EXPECT_EQ(stats.substreams.size(), 2u);
  EXPECT_EQ(stats.substreams.count(501), 1u);
  EXPECT_EQ(stats.fec_stats,
            "[{\"ssrc\":501,\"enable\":false,\"numPackets\":0,\"numFecPackets\":0,\"streamType\":0},"
            "{\"ssrc\":502,\"enable\":false,\"numPackets\":0,\"numFecPackets\":0,\"streamType\":0}]");
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

class SummaryObserver : public StreamStatisticsObserver {
 public:
  void OnSenderHistogramsUpdated(const std::string& text) override { sender.push_back(text); }
  std::vector<std::string> sender;
};

// Stopping twice must yield one summary. With no frame encoded, its counters read 0, which also
// pins the wording of those lines.
TEST_F(VideoSendStreamTest, SummaryGoesToTheStatisticsObserverOnStop) {
  SummaryObserver observer;
  OnWorker([&] {
    stream_->SetStatisticsObserver(&observer);
    stream_->Stop();
    stream_->Stop();  // once only
  });
  ASSERT_EQ(observer.sender.size(), 1u);
  EXPECT_NE(observer.sender[0].find("FramesEncoded 0\n"), std::string::npos);
  EXPECT_NE(observer.sender[0].find("PacketsSent 0\n"), std::string::npos);
  // The observer is a local while the stream lives until the fixture is torn down, so the stream
  // has to let go of it first.
  OnWorker([&] { stream_->SetStatisticsObserver(nullptr); });
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

// The switch is called from the test thread and takes effect on the worker. Flush waits for it;
// after that the next allocation must reach the encoder as 0.
TEST_F(VideoSendStreamTest, EnableFromAnotherThreadRunsOnTheWorker) {
  OnWorker([&] { stream_->OnBitrateUpdated(Update(500000)); });
  stream_->EnableVideoEncoder(false, -1);  // from the test thread
  Flush();
  OnWorker([&] {
    EXPECT_FALSE(stream_->negotiated_video_enabled());
    stream_->OnBitrateUpdated(Update(600000));
  });
  EXPECT_EQ(encoder_->Targets().back(), 0u);
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

class AdaptationObserver : public StreamStatisticsObserver {
 public:
  void OnAdaptationChanged(const std::string& text) override {
    MutexLock lock(&mutex_);
    texts.push_back(text);
  }
  Mutex mutex_;
  std::vector<std::string> texts;
};

// Counts history resizes by their log line, so the storage test depends on that exact text. It is
// attached to the log for as long as the object lives.
class StorageLogSink : public rtc::LogSink {
 public:
  StorageLogSink() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~StorageLogSink() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(const std::string& message) override {
    if (message.find("[tcc] UpdateStorage:") != std::string::npos) ++updates;
  }
  int updates = 0;
};

TEST_F(VideoSendStreamTest, AnnouncedEstimateIsInTheStatistics) {
  TargetTransferRate estimate;
  estimate.target_rate_bps = 777000;
  webrtc::VideoSendStream::Stats stats;
  OnWorker([&] {
    stream_->OnNetworkEstimate(estimate);
    stats = stream_->GetStats();
  });
  EXPECT_EQ(stats.announced_target_bitrate_bps, 777000);
}

TEST_F(VideoSendStreamTest, AdaptationTextGoesToTheStatisticsObserver) {
  AdaptationObserver observer;
  OnWorker([&] { stream_->SetStatisticsObserver(&observer); });
  ASSERT_NE(encoder_->sink_, nullptr);
  // Called straight from the test thread, as an encoder reporting a change would; the text has to
  // arrive unaltered.
  encoder_->sink_->OnAdaptationChanged("reason:1");
  EXPECT_EQ(observer.texts, std::vector<std::string>{"reason:1"});
  OnWorker([&] { stream_->SetStatisticsObserver(nullptr); });
}

// The history is resized only when the allocated rate crosses a tier.
TEST_F(VideoSendStreamTest, StorageFollowsTheRateTier) {
  StorageLogSink sink;
  // The expected counts are cumulative. 500000 sets the first tier (1), 900000 stays in it,
  // 1500000 and 2500000 each move up (2, then 3), and 400000 drops back down, which is a resize as
  // well (4).
  const struct {
    int64_t bps;
    int updates_after;
  } steps[] = {{500000, 1}, {900000, 1}, {1500000, 2}, {1900000, 2}, {2500000, 3}, {400000, 4}};
  for (const auto& step : steps) {
    OnWorker([&] { stream_->OnBitrateUpdated(Update(step.bps)); });
    EXPECT_EQ(sink.updates, step.updates_after) << step.bps;
  }
}

}  // namespace
}  // namespace webrtc
