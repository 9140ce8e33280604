// Two video channels of our engine, each over its own Call, joined by a
// simulated link: codecs negotiated from the engine's lists, a test
// pattern sent from one channel and rendered by the other.

#include "media/engine/webrtc_video_engine.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "call/call.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "media/engine/webrtc_video_channel.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "test/network/simulated_packet_pipe.h"

namespace cricket {
namespace {

constexpr uint32_t kSsrc = 100;
constexpr uint32_t kRtxSsrc = 101;
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// One direction of the link: packets queued from any thread, delivered to
// the other channel on the worker thread.
class LinkInterface : public MediaChannel::NetworkInterface {
 public:
  // The callback takes no lock itself: Send and Process are both called on the pipe with lock_
  // held, and that also covers arrived_.
  explicit LinkInterface(int loss_percent) : pipe_(Config(loss_percent), 3, [this](std::vector<uint8_t> p, int64_t) {
    arrived_.push_back(std::move(p));
  }) {}

  // True means the packet was taken into the pipe, not that it will arrive; a configured loss is
  // not reported to the sender.
  bool SendPacket(rtc::CopyOnWriteBuffer* packet, const webrtc::PacketOptions&) override {
    webrtc::MutexLock lock(&lock_);
    pipe_.Send(packet->data(), packet->size());
    return true;
  }
  bool SendRtcp(rtc::CopyOnWriteBuffer* packet) override {
    webrtc::MutexLock lock(&lock_);
    pipe_.Send(packet->data(), packet->size());
    return true;
  }

  // Worker thread.
  void Deliver(MediaChannel* to) {
    std::vector<std::vector<uint8_t>> due;
    {
      // The arrived packets are swapped out under the lock and handed over after it is released.
      // Otherwise threads in SendPacket would wait for as long as the channel works on a packet.
      webrtc::MutexLock lock(&lock_);
      pipe_.Process();
      due.swap(arrived_);
    }
    for (const auto& p : due) {
      rtc::CopyOnWriteBuffer buffer(p.data(), p.size());
      // RTP and RTCP share the link, so the second byte tells them apart. RTCP types such as 200
      // (sender report) fall within 192 to 223, while RTP payload type 96 gives 96, or 224 with
      // the marker bit set, both outside.
      const bool rtcp = p.size() >= 2 && p[1] >= 192 && p[1] <= 223;
      if (rtcp)
        to->OnRtcpReceived(buffer, rtc::TimeMicros());
      else
        to->OnPacketReceived(buffer, rtc::TimeMicros());
    }
  }

 private:
  static webrtc::BuiltInNetworkBehaviorConfig Config(int loss_percent) {
    webrtc::BuiltInNetworkBehaviorConfig config;
    config.queue_delay_ms = 10;
    config.loss_percent = loss_percent;
    return config;
  }

  webrtc::Mutex lock_;
  webrtc::SimulatedPacketPipe pipe_;
  std::vector<std::vector<uint8_t>> arrived_;
};

// Keeps the rendered frames in order. frames() returns a copy made under the lock, so a test can
// look through it while more frames come in.
class CountingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    webrtc::MutexLock lock(&lock_);
    frames_.push_back(frame);
  }
  std::vector<webrtc::VideoFrame> frames() {
    webrtc::MutexLock lock(&lock_);
    return frames_;
  }

 private:
  webrtc::Mutex lock_;
  std::vector<webrtc::VideoFrame> frames_;
};

// The offer/answer in short: both sides use the sender's list, with only
// `codec` (and RTX, RED, ULPFEC, FlexFEC) left in it.
std::vector<Codec> Negotiated(const std::vector<Codec>& all, const std::string& codec,
                              const std::string& mode) {
  // The result is the first media codec that matches, followed by the RTX entries whose apt names
  // its payload type. If no media codec matches, media_pt stays -1 and the list comes back empty,
  // which Connect checks.
  std::vector<Codec> out;
  int media_pt = -1;
  for (const Codec& c : all) {
    if (GetCodecType(c) != kVideoCodecMedia || c.name != codec) continue;
    std::string m;
    // H264 can be listed once per packetization mode, so the name alone is not enough. An entry
    // without the parameter is passed over, even when the wanted mode is "0".
    if (codec == "H264" && (!c.GetParam("packetization-mode", &m) || m != mode)) continue;
    out.push_back(c);
    media_pt = c.id;
    break;
  }
  // A second pass is needed because the RTX entries can only be matched once the media payload
  // type is known. With VP8 at 96, for example, an RTX entry with apt=96 is kept and one with
  // apt=98 is not.
  for (const Codec& c : all) {
    std::string apt;
    if (GetCodecType(c) == kVideoCodecRtx && c.GetParam("apt", &apt) && std::stoi(apt) == media_pt)
      out.push_back(c);
  }
  return out;
}

// Holds one engine, two calls and two channels, A sending to B. They are created, used and
// destroyed on worker_, so the tests reach them through Invoke, while the frames are captured on
// the test's own thread.
class VideoEngineTest : public ::testing::Test {
 protected:
  VideoEngineTest()
      : worker_(rtc::Thread::Create()),
        task_queue_factory_(webrtc::CreateDefaultTaskQueueFactory()),
        a_to_b_(0),
        b_to_a_(0) {
    worker_->Start();
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      // Null factories make the engine fall back to the built-in codecs, and null trials leave the
      // gated extensions out.
      engine_ = std::make_unique<WebRtcVideoEngine>(nullptr, nullptr, nullptr);
      webrtc::Call::Config config;
      config.task_queue_factory = task_queue_factory_.get();
      call_a_ = webrtc::Call::Create(config);
      call_b_ = webrtc::Call::Create(config);
      // The cast holds because CreateMediaChannel makes a WebRtcVideoChannel; the unique_ptr takes
      // over the raw pointer it returns.
      channel_a_.reset(static_cast<WebRtcVideoChannel*>(
          engine_->CreateMediaChannel(call_a_.get(), MediaConfig(), VideoOptions())));
      channel_b_.reset(static_cast<WebRtcVideoChannel*>(
          engine_->CreateMediaChannel(call_b_.get(), MediaConfig(), VideoOptions())));
      // Each channel is given the link it sends into. Run does the other half and delivers a_to_b_
      // to channel B and b_to_a_ to channel A.
      channel_a_->SetInterface(&a_to_b_);
      channel_b_->SetInterface(&b_to_a_);
      channel_a_->OnReadyToSend(true);
      channel_b_->OnReadyToSend(true);
    });
    capturer_ = rtc::scoped_refptr<TestPatternCapturer>(
        new rtc::RefCountedObject<TestPatternCapturer>(kWidth, kHeight));
  }

  ~VideoEngineTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      // Takes the capturer off the stream before the channel goes. In tests that added no such
      // stream the call just fails, and the result is ignored.
      if (channel_a_) channel_a_->SetVideoSend(kSsrc, nullptr, nullptr);
      // Channels go before the calls and the engine, because they hold raw pointers to the call
      // and to the engine's factories. The worker must still be running for this, so it is stopped
      // last.
      channel_a_.reset();
      channel_b_.reset();
      call_a_.reset();
      call_b_.reset();
      engine_.reset();
    });
    worker_->Stop();
  }

  StreamParams SendParams() const {
    StreamParams sp;
    sp.ssrcs = {kSsrc, kRtxSsrc};
    // The FID group pairs the media SSRC with its retransmission SSRC: 101 carries the RTX packets
    // for 100.
    sp.ssrc_groups = {SsrcGroup(kFidSsrcGroupSemantics, {kSsrc, kRtxSsrc})};
    sp.cname = "engine";
    return sp;
  }

  // Negotiates `codec` both ways and starts A sending to B.
  void Connect(const std::string& codec, const std::string& mode, bool signal_receiver) {
    // ASSERT macros need a void function and leave only this lambda when they fail. Connect still
    // returns normally, and the test body goes on from there.
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      const std::vector<Codec> codecs = Negotiated(engine_->send_codecs(), codec, mode);
      ASSERT_FALSE(codecs.empty());
      VideoSendParameters send;
      send.codecs = codecs;
      send.extensions = engine_->GetRtpHeaderExtensions();
      send.mid = "0";
      VideoRecvParameters recv;
      recv.codecs = codecs;
      // Both ends take the same extension list, so an id written by A means the same extension to
      // B.
      recv.extensions = send.extensions;
      ASSERT_TRUE(channel_a_->SetSendParameters(send));
      ASSERT_TRUE(channel_b_->SetRecvParameters(recv));
      ASSERT_TRUE(channel_a_->AddSendStream(SendParams()));
      ASSERT_TRUE(channel_a_->SetVideoSend(kSsrc, nullptr, capturer_.get()));
      // With the receiver signalled, B knows SSRC 100 and its RTX partner beforehand. Otherwise B
      // has only a default sink and must open a stream from the packets that arrive.
      if (signal_receiver) {
        ASSERT_TRUE(channel_b_->AddRecvStream(SendParams()));
        ASSERT_TRUE(channel_b_->SetSink(kSsrc, &sink_));
      } else {
        channel_b_->SetDefaultSink(&sink_);
      }
      // Sending starts last, once the codec, the stream, its source and the receiving side are in
      // place.
      ASSERT_TRUE(channel_a_->SetSend(true));
    });
  }

  // One round takes 33 + 6 = 39 ms of fake time, so 45 frames span 1755 ms. The link holds packets
  // for 10 ms but a round polls only 6 ms after the capture, so a frame's packets come out in a
  // later round.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock_.AdvanceTime(33);
      capturer_->CaptureFrame(rtc::TimeMicros());
      for (int step = 0; step < 6; ++step) {
        clock_.AdvanceTime(1);
        worker_->Invoke<void>(RTC_FROM_HERE, [this] {
          a_to_b_.Deliver(channel_b_.get());
          b_to_a_.Deliver(channel_a_.get());
        });
      }
    }
    // Another 500 ms without new frames lets packets and feedback still in the links arrive before
    // the results are read.
    for (int i = 0; i < 100; ++i) {
      clock_.AdvanceTime(5);
      worker_->Invoke<void>(RTC_FROM_HERE, [this] {
        a_to_b_.Deliver(channel_b_.get());
        b_to_a_.Deliver(channel_a_.get());
      });
    }
  }

  // Declared first so that the fake clock is in place before the thread and the calls exist, and
  // is removed only after the members below are destroyed.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  LinkInterface a_to_b_;
  LinkInterface b_to_a_;
  std::unique_ptr<WebRtcVideoEngine> engine_;
  std::unique_ptr<webrtc::Call> call_a_;
  std::unique_ptr<webrtc::Call> call_b_;
  std::unique_ptr<WebRtcVideoChannel> channel_a_;
  std::unique_ptr<WebRtcVideoChannel> channel_b_;
  rtc::scoped_refptr<TestPatternCapturer> capturer_;
  CountingSink sink_;
};

// One row of the flow test. mode matters for H264 only, as Negotiated does not look at it for
// other codecs.
struct EngineCase {
  const char* name;
  const char* codec;
  const char* mode;
  bool signal_receiver;
};

class VideoEngineFlowTest : public VideoEngineTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(VideoEngineFlowTest, TestPatternIsRendered) {
  const EngineCase& c = GetParam();
  Connect(c.codec, c.mode, c.signal_receiver);
  Run(45);
  const std::vector<webrtc::VideoFrame> frames = sink_.frames();
  // 45 frames are captured and at least 30 must be rendered, which leaves room for frames lost to
  // start-up or dropped by the encoder.
  ASSERT_GE(frames.size(), 30u);
  EXPECT_EQ(frames.back().width(), kWidth);
  EXPECT_EQ(frames.back().height(), kHeight);
  // The last rendered frame may lag behind the last captured one, and its index is not known. It
  // is therefore compared with the newest eight patterns, 37 to 44 when 45 were captured, and the
  // best match counts.
  double best = 0;
  const int captured = capturer_->frames_captured();
  for (int k = std::max(0, captured - 8); k < captured; ++k) {
    best = std::max(best, webrtc::I420PSNR(*TestPatternCapturer::MakeFrame(kWidth, kHeight, k),
                                           *frames.back().video_frame_buffer()->ToI420()));
  }
  // Coding is lossy, so the picture has to be close to a pattern and not equal to it.
  EXPECT_GT(best, 28.0);

  VideoMediaInfo a, b;
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    ASSERT_TRUE(channel_a_->GetStats(&a));
    ASSERT_TRUE(channel_b_->GetStats(&b));
  });
  ASSERT_EQ(a.senders.size(), 1u);
  // The sender is listed under its media SSRC alone, without the RTX SSRC 101.
  EXPECT_EQ(a.senders[0].ssrcs, std::vector<uint32_t>{kSsrc});
  EXPECT_GT(a.senders[0].stats.frames_encoded, 0u);
  // This holds for the unsignalled case too: the stream B opened by itself is reported under the
  // SSRC found in the packets.
  ASSERT_EQ(b.receivers.size(), 1u);
  EXPECT_EQ(b.receivers[0].ssrc, kSsrc);
  EXPECT_GT(b.receivers[0].stats.frames_decoded, 0u);
}

const EngineCase kEngineCases[] = {
    {"Vp8", "VP8", "", true},
    {"H264Mode1", "H264", "1", true},
    {"H264Mode0", "H264", "0", true},
    {"Vp8Unsignalled", "VP8", "", false},
};

INSTANTIATE_TEST_SUITE_P(Table, VideoEngineFlowTest, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<EngineCase>& info) {
                           // The name becomes part of the test name, so it must be unique in the
                           // table and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

class MapTrials : public webrtc::WebRtcKeyValueConfig {
 public:
  explicit MapTrials(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::string Lookup(const std::string& key) const override {
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

// The offered list: ids from 1 in order; with the rotation switch only the
// orientation is left of the defaults, then frame marking, then what the
// trials advertise.
TEST(VideoEngineExtensionsTest, ListFollowsTheRotationSwitchAndTrials) {
  // One trial is enabled and one is present but disabled, so the test shows that the value decides
  // and not the mere presence of the key.
  MapTrials trials({{"WebRTC-DependencyDescriptorAdvertised", "Enabled"},
                    {"WebRTC-GenericDescriptorAdvertised", "Disabled"}});
  WebRtcVideoEngine engine(nullptr, nullptr, &trials);
  std::vector<webrtc::RtpExtension> list = engine.GetRtpHeaderExtensions();
  // Ten defaults, frame marking and the one enabled trial make 12; the disabled generic descriptor
  // takes no place and no id.
  ASSERT_EQ(list.size(), 12u);
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, static_cast<int>(i) + 1);
  EXPECT_EQ(list[0].uri, webrtc::kUriTransmissionOffset);
  EXPECT_EQ(list[10], webrtc::RtpExtension(webrtc::kUriFrameMarking, 11));
  EXPECT_EQ(list[11], webrtc::RtpExtension(webrtc::kUriDependencyDescriptor, 12));

  engine.SetRotationSwitch(true);
  EXPECT_TRUE(engine.GetRotationSwitch());
  // The second call counts from 1 again, so the orientation moves from id 5 to id 1.
  list = engine.GetRtpHeaderExtensions();
  EXPECT_EQ(list, (std::vector<webrtc::RtpExtension>{
                      webrtc::RtpExtension(webrtc::kUriVideoOrientation, 1),
                      webrtc::RtpExtension(webrtc::kUriFrameMarking, 2),
                      webrtc::RtpExtension(webrtc::kUriDependencyDescriptor, 3)}));
}

TEST_F(VideoEngineTest, CodecListsComeFromTheFactories) {
  worker_->Invoke<void>(RTC_FROM_HERE, [this] {
    const std::vector<Codec> codecs = engine_->send_codecs();
    ASSERT_FALSE(codecs.empty());
    EXPECT_EQ(codecs[0].name, "VP8");
    bool h264 = false;
    for (const Codec& c : codecs) h264 |= c.name == "H264";
    EXPECT_TRUE(h264);
    EXPECT_FALSE(engine_->recv_codecs().empty());
  });
}

TEST_F(VideoEngineTest, RejectsWhatCannotBeUsed) {
  worker_->Invoke<void>(RTC_FROM_HERE, [this] {
    VideoSendParameters send;
    Codec unknown;
    unknown.id = 96;
    unknown.name = "NOPE";
    unknown.clockrate = 90000;
    send.codecs = {unknown};
    // A codec list with nothing the channel can encode is refused as a whole, which leaves the
    // channel without a send codec for the next check.
    EXPECT_FALSE(channel_a_->SetSendParameters(send));
    EXPECT_FALSE(channel_a_->SetSend(true));  // no send codec yet
    StreamParams empty;
    EXPECT_FALSE(channel_a_->AddSendStream(empty));
    // A stream may be added before a codec is set; only its SSRCs are needed here.
    EXPECT_TRUE(channel_a_->AddSendStream(SendParams()));
    EXPECT_FALSE(channel_a_->AddSendStream(SendParams()));  // same SSRCs
    // No stream has SSRC 999, and an unknown SSRC is reported as a failure.
    EXPECT_FALSE(channel_a_->SetVideoSend(999, nullptr, nullptr));
    EXPECT_FALSE(channel_a_->SetSink(999, nullptr));
  });
}

TEST_F(VideoEngineTest, SendParametersCarryRawSizes) {
  worker_->Invoke<void>(RTC_FROM_HERE, [this] {
    VideoSendParameters send;
    send.codecs = Negotiated(engine_->send_codecs(), "VP8", "");
    ASSERT_TRUE(channel_a_->SetSendParameters(send));
    StreamParams sp;
    sp.ssrcs = {1, 2, 3};
    // The SIM group makes the three SSRCs the layers of one stream. It is addressed by its first
    // SSRC, and the encodings follow the order of the list.
    sp.ssrc_groups = {SsrcGroup(kSimSsrcGroupSemantics, {1, 2, 3})};
    ASSERT_TRUE(channel_a_->AddSendStream(sp));
    webrtc::RtpParameters p = channel_a_->GetRtpSendParameters(1);
    ASSERT_EQ(p.encodings.size(), 3u);
    EXPECT_EQ(p.encodings[2].ssrc, 3u);
    // Changes are made to a copy from the getter, which keeps the number and order of encodings
    // that the setter expects.
    p.encodings[0].raw_width = 160;
    p.encodings[0].raw_height = 90;
    p.encodings[0].rid = "q";
    p.encodings[1].rid = "h";
    p.encodings[2].rid = "f";
    EXPECT_TRUE(channel_a_->SetRtpSendParameters(1, p));
    webrtc::RtpParameters back = channel_a_->GetRtpSendParameters(1);
    EXPECT_EQ(back.encodings[0].raw_width, 160);
    EXPECT_EQ(back.encodings[0].raw_height, 90);
    EXPECT_EQ(back.encodings[1].rid, "h");

    // Each bad case starts again from the accepted parameters, so just one thing is wrong at a
    // time: a missing encoding, a negative width, then a scale below 1, which would mean enlarging
    // the picture.
    webrtc::RtpParameters bad = back;
    bad.encodings.pop_back();
    EXPECT_FALSE(channel_a_->SetRtpSendParameters(1, bad));
    bad = back;
    bad.encodings[1].raw_width = -5;
    EXPECT_FALSE(channel_a_->SetRtpSendParameters(1, bad));
    bad = back;
    bad.encodings[1].scale_resolution_down_by = 0.5;
    EXPECT_FALSE(channel_a_->SetRtpSendParameters(1, bad));
    // A refused call must leave the stream as it was, so the -5 tried above is not to be found
    // here.
    EXPECT_EQ(channel_a_->GetRtpSendParameters(1).encodings[1].raw_width, std::nullopt);
  });
}

}  // namespace
}  // namespace cricket
