// The video engine through real peer connections (ICE, DTLS-SRTP, bundle on
// loopback): two of our engines, and ours against an independent peer
// (python3-aiortc) that sends our video back. A test pattern is sent and
// measured where it is shown: resolution, PSNR, and the frame rate by RTP
// time. Real time: every wait is bounded.

#include <json/json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "media/base/test_pattern_capturer.h"
#include "media/engine/media_engine.h"
#include "media/engine/only_codec_factories_for_test.h"
#include "pc/test/aiortc_peer_process.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using test::MediaPeerPair;
using test::OnlyDecoders;
using test::OnlyEncoders;
using test::WaitUntil;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kCaptureFps = 15;

// Frames may arrive on another thread than the one that polls count(), so the mutex guards the
// vector.
class FrameCollector : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    std::lock_guard<std::mutex> lock(mu_);
    frames_.push_back(frame);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu_);
    return frames_.size();
  }
  // Returns a copy, so Measure can work through it while OnFrame goes on appending. A VideoFrame
  // shares its pixel buffer by reference count, which keeps the copy cheap.
  std::vector<VideoFrame> frames() {
    std::lock_guard<std::mutex> lock(mu_);
    return frames_;
  }

 private:
  std::mutex mu_;
  std::vector<VideoFrame> frames_;
};

// What a run showed at the receiving end.
struct Measured {
  int width = 0;
  int height = 0;
  double psnr = 0;  // mean over the last frames, each against its best match
  double fps = 0;   // by RTP time
};

// `captured` is how many patterns the capturer has drawn so far; the numbers below it are the
// candidates for a match. With no frames the result stays all zeros, which fails the callers' size
// checks.
Measured Measure(const std::vector<VideoFrame>& frames, int captured) {
  Measured m;
  if (frames.empty()) return m;
  m.width = frames.back().width();
  m.height = frames.back().height();
  const size_t checked = std::min<size_t>(5, frames.size());
  for (size_t i = 0; i < checked; ++i) {
    rtc::scoped_refptr<I420BufferInterface> got = frames[frames.size() - 1 - i].video_frame_buffer()->ToI420();
    double best = 0;
    // A received frame does not say which pattern it shows, so it is compared with the last 40
    // drawn and the best PSNR counts. With 100 captured, k runs from 60 to 99, about 2.7 s back at
    // 15 fps; an older picture meets only wrong patterns and scores low. With 25 captured, k
    // starts at 0.
    for (int k = std::max(0, captured - 40); k < captured; ++k) {
      best = std::max(best, I420PSNR(*cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, k), *got));
    }
    m.psnr += best / checked;
  }
  // Frames over the span of their RTP timestamps (90 kHz, wrap-safe).
  const size_t first = frames.size() > 20 ? frames.size() - 20 : 0;
  // Unsigned subtraction stays right when the timestamp wraps between the two frames. With 30
  // frames, first is 10 and 19 intervals count; at 15 fps each is 6000 ticks, the span is 114000,
  // and 19 * 90000 / 114000 gives 15. A single frame has a span of 0 and leaves fps at 0.
  const uint32_t span = frames.back().timestamp() - frames[first].timestamp();
  if (span > 0) m.fps = (frames.size() - 1 - first) * 90000.0 / span;
  return m;
}

// `mode` is the H.264 packetization mode given to both codec factories, empty for VP8.
// `loss_percent` applies to the caller's link; 0 inserts no simulator.
struct PairCase {
  const char* name;
  const char* codec;
  const char* mode;
  int loss_percent;
};

// The fixture owns the factories that the peer pair is given as raw pointers, so pair_ has to go
// before them.
class VideoEnginePairTest : public ::testing::TestWithParam<PairCase> {
 protected:
  void SetUp() override {
#if !defined(ZELK_HAVE_CALL)
    GTEST_SKIP() << "This build has no Call";
#endif
    task_queues_ = CreateDefaultTaskQueueFactory();
    calls_ = CreateCallFactory();
    capture_thread_ = rtc::Thread::Create();
    capture_thread_->Start();
    capturer_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(kWidth, kHeight);
  }
  // Runs after a skipped SetUp too, when the pointers are still null, hence the checks. The
  // capturer stops first so that no new frames enter, and the sink leaves the track before the
  // track and the pair go, since sink_ is registered by address. The capture thread stops last.
  void TearDown() override {
    if (capturer_) capturer_->Stop();
    if (track_) track_->GetSource()->RemoveSink(&sink_);
    track_ = nullptr;
    pair_.reset();
    if (capture_thread_) capture_thread_->Stop();
  }

  std::unique_ptr<TaskQueueFactory> task_queues_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<rtc::Thread> capture_thread_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  std::unique_ptr<MediaPeerPair> pair_;
  rtc::scoped_refptr<VideoTrackInterface> track_;
  FrameCollector sink_;
};

TEST_P(VideoEnginePairTest, TestPatternArrivesWhole) {
  const PairCase& c = GetParam();
  cricket::MediaEngineDependencies deps;
  deps.task_queue_factory = task_queues_.get();
  deps.video_encoder_factory = std::make_unique<OnlyEncoders>(c.codec, c.mode);
  deps.video_decoder_factory = std::make_unique<OnlyDecoders>(c.codec, c.mode);
  MediaPeerPair::Options o;
  o.audio = false;
  o.video = true;
  o.call_factory = calls_.get();
  o.task_queue_factory = task_queues_.get();
  o.caller_video_source = capturer_;
  pair_ = std::make_unique<MediaPeerPair>(o, cricket::CreateMediaEngine(std::move(deps)));
  if (c.loss_percent > 0) {
    BuiltInNetworkBehaviorConfig link;
    link.loss_percent = c.loss_percent;
    link.queue_delay_ms = 10;
    pair_->caller()->InsertLinkSimulator(link, /*seed=*/3);
  }
  // Capture starts before the connection is up, so the first patterns may never reach the callee.
  // Measure allows for this by looking only at the latest frames and the latest pattern numbers.
  capturer_->Start(capture_thread_.get(), kCaptureFps);
  ASSERT_TRUE(pair_->Connect(15000));
  // The track has to exist before the next line dereferences it; a timeout ends the test here.
  ASSERT_TRUE(WaitUntil([&] { return pair_->callee_observer().RemoteTrack("video") != nullptr; }, 5000));
  track_ = static_cast<VideoTrackInterface*>(pair_->callee_observer().RemoteTrack("video").get());
  track_->GetSource()->AddOrUpdateSink(&sink_, rtc::VideoSinkWants());
  // Thirty frames are two seconds of video at 15 fps, and more than the 20 that Measure takes for
  // the frame rate.
  ASSERT_TRUE(WaitUntil([&] { return sink_.count() >= 30; }, 30000)) << sink_.count() << " frames";

  const Measured m = Measure(sink_.frames(), capturer_->frames_captured());
  EXPECT_EQ(m.width, kWidth);
  EXPECT_EQ(m.height, kHeight);
  EXPECT_GT(m.psnr, 30.0);
  EXPECT_GT(m.fps, kCaptureFps * 0.6);
  if (c.loss_percent > 0) {
    // Media was lost on the way, and repaired: the last frames are whole.
    EXPECT_GT(pair_->caller()->link_stats(/*outgoing=*/true).lost, 0u);
  }
  RecordProperty("psnr", std::to_string(m.psnr));
  RecordProperty("fps", std::to_string(m.fps));
}

const PairCase kPairCases[] = {
    {"Vp8", "VP8", "", 0},
    {"H264Mode1", "H264", "1", 0},
    {"H264Mode0", "H264", "0", 0},
    {"Vp8Loss5", "VP8", "", 5},
    {"H264Mode1Loss5", "H264", "1", 5},
};

INSTANTIATE_TEST_SUITE_P(Table, VideoEnginePairTest, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           // Becomes the tail of the test's name, as in
                           // Table/VideoEnginePairTest.TestPatternArrivesWhole/Vp8Loss5.
                           // GoogleTest wants it unique within the suite and made of letters,
                           // digits and underscores.
                           return std::string(info.param.name);
                         });

// One of our peer connections against aiortc, which answers and sends our
// video back: it must decode ours, and we must decode what it encodes.
struct AiortcCase {
  const char* name;
  const char* codec;
  int loss_percent;  // on our side of the link, both ways
};

// Builds one PeerConnection by hand on its own threads. MakePeer has to run before a test uses pc_
// or proxy_.
class VideoEngineAiortcTest : public ::testing::TestWithParam<AiortcCase> {
 protected:
  void SetUp() override {
#if !defined(ZELK_HAVE_CALL)
    GTEST_SKIP() << "This build has no Call";
#endif
    task_queues_ = CreateDefaultTaskQueueFactory();
    calls_ = CreateCallFactory();
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    worker_ = rtc::Thread::Create();
    worker_->Start();
    signaling_ = rtc::Thread::Create();
    signaling_->Start();
    capture_thread_ = rtc::Thread::Create();
    capture_thread_->Start();
    capturer_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(kWidth, kHeight);
  }

  void TearDown() override {
    // The other peer and the capturer stop first, so that nothing new is sent while the rest is
    // taken apart.
    peer_.Stop();
    if (capturer_) capturer_->Stop();
    if (track_) track_->GetSource()->RemoveSink(&sink_);
    track_ = nullptr;
    if (pc_) pc_->Close();
    // The proxy wraps pc_, so it is dropped first. The engine goes after pc_, which was given it
    // as a raw pointer, and on the worker thread, where Init ran.
    proxy_ = nullptr;
    if (signaling_) signaling_->Invoke<void>(RTC_FROM_HERE, [this] { pc_ = nullptr; });
    if (worker_) worker_->Invoke<void>(RTC_FROM_HERE, [this] { engine_.reset(); });
    // The threads stop last because the two Invoke calls above need them running.
    for (auto* t : {signaling_.get(), worker_.get(), network_.get(), capture_thread_.get()})
      if (t) t->Stop();
  }

  void MakePeer(const std::string& codec) {
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queues_.get();
    deps.video_encoder_factory = std::make_unique<OnlyEncoders>(codec, "1");
    deps.video_decoder_factory = std::make_unique<OnlyDecoders>(codec, "1");
    engine_ = cricket::CreateMediaEngine(std::move(deps));
    worker_->Invoke<void>(RTC_FROM_HERE, [this] { engine_->Init(); });
    // These are raw pointers: engine_, calls_ and task_queues_ stay owned by the fixture and must
    // outlive pc_.
    PeerConnectionMediaDependencies media;
    media.media_engine = engine_.get();
    media.call_factory = calls_.get();
    media.task_queue_factory = task_queues_.get();
    cricket::NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    // Invoke blocks until the lambda has run on the signaling thread, so capturing locals by
    // reference holds. pc_ keeps the concrete type for the link simulator and the statistics;
    // negotiation goes through proxy_.
    pc_ = signaling_->Invoke<rtc::scoped_refptr<PeerConnection>>(RTC_FROM_HERE, [&] {
      return rtc::scoped_refptr<PeerConnection>(new rtc::RefCountedObject<PeerConnection>(
          signaling_.get(), network_.get(), worker_.get(), PeerConnectionInterface::RTCConfiguration(),
          allow, &observer_, media));
    });
    proxy_ = new rtc::RefCountedObject<PeerConnectionProxy>(
        signaling_.get(), rtc::scoped_refptr<PeerConnectionInterface>(pc_.get()));
  }

  // The other peer's last count of frames it decoded, with their size.
  const Json::Value* TheirFrames() const { return peer_.FindLast("event", "frames"); }
  // Gives 0 until the peer has sent its first report, so it can be polled from the start.
  int TheirFrameCount() const {
    const Json::Value* frames = TheirFrames();
    return frames ? (*frames)["count"].asInt() : 0;
  }

  std::unique_ptr<TaskQueueFactory> task_queues_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<rtc::Thread> network_, worker_, signaling_, capture_thread_;
  std::unique_ptr<cricket::MediaEngineInterface> engine_;
  test::MediaPeerObserver observer_;
  rtc::scoped_refptr<PeerConnection> pc_;
  rtc::scoped_refptr<PeerConnectionInterface> proxy_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  rtc::scoped_refptr<VideoTrackInterface> track_;
  FrameCollector sink_;
  test::AiortcPeerProcess peer_;
};

TEST_P(VideoEngineAiortcTest, VideoGoesThereAndBack) {
  const AiortcCase& c = GetParam();
  const std::string codec = c.codec;
  MakePeer(codec);
  if (c.loss_percent > 0) {
    BuiltInNetworkBehaviorConfig link;
    link.loss_percent = c.loss_percent;
    link.queue_delay_ms = 10;
    pc_->InsertLinkSimulator(link, /*seed=*/5);
  }
  ASSERT_TRUE(peer_.Start("platform/pc/test/aiortc_media_echo.py", {codec}));
  ASSERT_TRUE(proxy_->AddTrack(CreateVideoTrack("ours", capturer_.get()), {"stream"}).ok());
  // Sent without candidates: the other side finds us from our checks.
  ASSERT_TRUE(peer_.OfferAndAcceptAnswer(proxy_.get()));

  capturer_->Start(capture_thread_.get(), kCaptureFps);
  ASSERT_TRUE(peer_.WaitUntil([&] { return observer_.RemoteTrack("video") != nullptr; }, 10000));
  track_ = static_cast<VideoTrackInterface*>(observer_.RemoteTrack("video").get());
  track_->GetSource()->AddOrUpdateSink(&sink_, rtc::VideoSinkWants());

  // They decode ours, and we decode theirs.
  ASSERT_TRUE(peer_.WaitUntil([&] { return TheirFrameCount() >= 30 && sink_.count() >= 30; },
                              40000))
      << "they decoded " << TheirFrameCount() << ", we rendered " << sink_.count();
  // TheirFrames() cannot be null here: the wait above needed a count of 30, and a missing report
  // counts as 0.
  EXPECT_EQ((*TheirFrames())["width"].asInt(), kWidth);
  EXPECT_EQ((*TheirFrames())["height"].asInt(), kHeight);
  const Measured m = Measure(sink_.frames(), capturer_->frames_captured());
  EXPECT_EQ(m.width, kWidth);
  EXPECT_EQ(m.height, kHeight);
  // Encoded twice on the way: ours, then theirs. Under loss the other
  // peer shows (and sends back) damaged pictures while it waits for
  // repairs, so only the repairs are checked then.
  if (c.loss_percent == 0) {
    EXPECT_GT(m.psnr, 25.0);
    EXPECT_GT(m.fps, kCaptureFps * 0.5);
  } else {
    EXPECT_GT(pc_->link_stats(/*outgoing=*/true).lost, 0u);
    // What aiortc asked for again went out again.
    cricket::VideoMediaInfo info;
    const std::string mid = MediaPeerPair::MidOf(proxy_.get(), cricket::MEDIA_TYPE_VIDEO);
    // A failed ASSERT_NE leaves only the lambda, not the test. `info` then has no senders, and the
    // size check after the call ends the test before senders[0] is read.
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      auto* channel = static_cast<cricket::VideoMediaChannel*>(pc_->media_channel_for_testing(mid));
      ASSERT_NE(channel, nullptr);
      channel->GetStats(&info);
    });
    ASSERT_EQ(info.senders.size(), 1u);
    uint32_t nacks = 0, resent = 0;
    // The counts are summed over the substreams, so it does not matter which SSRC they are booked
    // on.
    for (const auto& s : info.senders[0].stats.substreams) {
      nacks += s.second.nacks_received;
      resent += s.second.retransmitted_packets_sent;
    }
    RecordProperty("nacks", std::to_string(nacks));
    RecordProperty("resent", std::to_string(resent));
    EXPECT_GT(nacks, 0u);
    EXPECT_GT(resent, 0u);
  }
  RecordProperty("psnr", std::to_string(m.psnr));
  RecordProperty("fps", std::to_string(m.fps));
}

const AiortcCase kAiortcCases[] = {
    {"VP8", "VP8", 0},
    {"H264", "H264", 0},
    {"VP8Loss5", "VP8", 5},
};

INSTANTIATE_TEST_SUITE_P(Codecs, VideoEngineAiortcTest, ::testing::ValuesIn(kAiortcCases),
                         [](const ::testing::TestParamInfo<AiortcCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
