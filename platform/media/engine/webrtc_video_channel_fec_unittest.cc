// A video channel whose stream has a FEC-FR group: a sending channel and a
// receiving one, each over its own Call, with media packets lost on the
// way and no NACK, so only the FEC stream can bring them back. The
// receiving channel gives the FEC SSRC to exactly one FEC receiver (the
// video receive stream's own), which rebuilds what was lost.

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "call/call.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "media/engine/webrtc_video_channel.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

// Two video channels run in one process, each on its own Call, joined by a pair of links that
// queue what one side sends until it is handed to the other. The fixture builds and tears down the
// channels on the worker thread. The test body moves a fake clock, captures a frame and then pumps
// both links several times, so media, FEC and feedback cross between frames. It ends early once
// enough packets have been recovered and enough frames decoded, then checks the loss count, the
// receive stream's statistics and the sink.
constexpr uint32_t kSsrc = 100;
constexpr uint32_t kFecSsrc = 102;
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Reads the SSRC from bytes 8 to 11 of the RTP header, high byte first: 0, 0, 0, 100 gives 100. A
// packet shorter than the fixed 12-byte header gives 0, which never equals kSsrc.
uint32_t SsrcOf(const std::vector<uint8_t>& p) {
  return p.size() < 12 ? 0 : (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11];
}

// Tells RTCP from RTP by the second byte. A sender report carries 200 there, while VP8 on payload
// type 96 with the marker bit set carries 128 + 96 = 224, just past the range. A payload type from
// 64 to 95 with the marker bit would be taken for RTCP, so the cases must stay clear of those.
bool IsRtcp(const std::vector<uint8_t>& p) { return p.size() >= 2 && p[1] >= 192 && p[1] <= 223; }

// One direction: every `drop_every`-th media packet of kSsrc is lost (FEC
// and RTCP always arrive); the rest reach the other channel on the worker.
class LossyLink : public MediaChannel::NetworkInterface {
 public:
  explicit LossyLink(int drop_every) : drop_every_(drop_every) {}

  bool SendPacket(rtc::CopyOnWriteBuffer* packet, const webrtc::PacketOptions&) override {
    std::vector<uint8_t> p(packet->data(), packet->data() + packet->size());
    webrtc::MutexLock lock(&lock_);
    // The tests run left to right, so the counter moves only for media packets on a link that
    // drops. With 8, the packets numbered 8, 16, 24 are lost. With 0 nothing is lost, and the
    // first test also keeps the modulo from dividing by zero.
    if (drop_every_ > 0 && SsrcOf(p) == kSsrc && ++media_packets_ % drop_every_ == 0) {
      ++dropped_;
      // Reports success, so the sending channel does not learn of the loss from the return value.
      return true;
    }
    queued_.push_back(std::move(p));
    return true;
  }
  bool SendRtcp(rtc::CopyOnWriteBuffer* packet) override {
    webrtc::MutexLock lock(&lock_);
    queued_.emplace_back(packet->data(), packet->data() + packet->size());
    return true;
  }

  // Worker thread.
  void Deliver(MediaChannel* to) {
    // The queue is swapped out under the lock and delivered with the lock released, so a send into
    // this link is not held up by the receiver's work. Packets queued meanwhile wait for the next
    // call.
    std::vector<std::vector<uint8_t>> due;
    {
      webrtc::MutexLock lock(&lock_);
      due.swap(queued_);
    }
    for (const auto& p : due) {
      rtc::CopyOnWriteBuffer buffer(p.data(), p.size());
      if (IsRtcp(p))
        to->OnRtcpReceived(buffer, rtc::TimeMicros());
      else
        to->OnPacketReceived(buffer, rtc::TimeMicros());
    }
  }

  int dropped() {
    webrtc::MutexLock lock(&lock_);
    return dropped_;
  }

 private:
  const int drop_every_;
  webrtc::Mutex lock_;
  std::vector<std::vector<uint8_t>> queued_;
  // Counts kSsrc packets, lost ones included. Guarded by lock_, like the queue and dropped_.
  int media_packets_ = 0;
  int dropped_ = 0;
};

class CountingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame&) override { ++frames; }
  // Atomic, so the test body can poll it without a lock whichever thread delivers frames.
  std::atomic<int> frames{0};
};

class Trials : public webrtc::WebRtcKeyValueConfig {
 public:
  explicit Trials(std::string fec_version) : fec_version_(std::move(fec_version)) {}
  // Answers for one key alone, so the FEC version is the only trial that differs between cases.
  std::string Lookup(const std::string& key) const override {
    return key == "Zelk-FECVersion" ? fec_version_ : "";
  }

 private:
  const std::string fec_version_;
};

// Builds a codec with the 90 kHz clock that RTP video uses. has_fmtp is set only when there is
// format text.
Codec C(int id, const std::string& name, const std::string& fmtp = "",
        std::vector<std::string> feedback = {}) {
  Codec c;
  c.id = id;
  c.name = name;
  c.clockrate = 90000;
  if (!fmtp.empty()) {
    c.fmtp = fmtp;
    c.has_fmtp = true;
  }
  c.feedback = std::move(feedback);
  return c;
}

struct Case {
  const char* name;
  const char* fec_codec;  // "flexfec-03" or "crsfec"
  int fec_pt;
  const char* fec_version;
};

// Found by gtest through argument-dependent lookup, so a failing case is printed by its name
// instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ChannelFecTest : public ::testing::TestWithParam<Case> {
 protected:
  // Media from sender to receiver loses one packet in eight; the way back loses none, so feedback
  // gets through. Invoke blocks until the worker has run the setup, so the channel pointers are
  // settled when the constructor goes on.
  ChannelFecTest()
      : worker_(rtc::Thread::Create()),
        task_queue_factory_(webrtc::CreateDefaultTaskQueueFactory()),
        encoders_(webrtc::CreateBuiltinVideoEncoderFactory()),
        decoders_(webrtc::CreateBuiltinVideoDecoderFactory()),
        trials_(GetParam().fec_version),
        a_to_b_(8),
        b_to_a_(0) {
    worker_->Start();
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      webrtc::Call::Config config;
      config.task_queue_factory = task_queue_factory_.get();
      call_a_ = webrtc::Call::Create(config);
      call_b_ = webrtc::Call::Create(config);
      // Without both Calls the channels stay null, which the test body takes as its cue to skip.
      if (!call_a_ || !call_b_) return;
      sender_ = std::make_unique<WebRtcVideoChannel>(call_a_.get(), MediaConfig(), VideoOptions(),
                                                     encoders_.get(), decoders_.get(), &trials_);
      receiver_ = std::make_unique<WebRtcVideoChannel>(call_b_.get(), MediaConfig(), VideoOptions(),
                                                       encoders_.get(), decoders_.get(), &trials_);
      sender_->SetInterface(&a_to_b_);
      receiver_->SetInterface(&b_to_a_);
      sender_->OnReadyToSend(true);
      receiver_->OnReadyToSend(true);
    });
    capturer_ = rtc::scoped_refptr<TestPatternCapturer>(
        new rtc::RefCountedObject<TestPatternCapturer>(kWidth, kHeight));
  }

  ~ChannelFecTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      // The source is detached before the channel goes, and the channels go before the Calls they
      // point to. The null check covers a setup that stopped early.
      if (sender_) sender_->SetVideoSend(kSsrc, nullptr, nullptr);
      sender_.reset();
      receiver_.reset();
      call_a_.reset();
      call_b_.reset();
    });
    worker_->Stop();
  }

  // Carries both directions in one worker task, forward first, so a reply the receiver queues
  // during its delivery can go back in the same call.
  void Pump() {
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      a_to_b_.Deliver(receiver_.get());
      b_to_a_.Deliver(sender_.get());
    });
  }

  // Declared first, so fake time is in place before the worker and the task queue factory are
  // created, and is removed after they are gone.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  std::unique_ptr<webrtc::VideoEncoderFactory> encoders_;
  std::unique_ptr<webrtc::VideoDecoderFactory> decoders_;
  Trials trials_;
  LossyLink a_to_b_;
  LossyLink b_to_a_;
  std::unique_ptr<webrtc::Call> call_a_;
  std::unique_ptr<webrtc::Call> call_b_;
  std::unique_ptr<WebRtcVideoChannel> sender_;
  std::unique_ptr<WebRtcVideoChannel> receiver_;
  rtc::scoped_refptr<TestPatternCapturer> capturer_;
  CountingSink sink_;
};

TEST_P(ChannelFecTest, StreamWithFecGroupRebuildsLostMedia) {
  const Case& c = GetParam();
  if (!receiver_) GTEST_SKIP() << "This build has no Call";
  StreamParams sp;
  sp.ssrcs = {kSsrc, kFecSsrc};
  sp.ssrc_groups = {SsrcGroup(kFecFrSsrcGroupSemantics, {kSsrc, kFecSsrc})};
  sp.cname = "fec";
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    // No NACK: what is lost comes back through FEC or not at all.
    const std::vector<Codec> codecs = {C(96, "VP8", "", {"transport-cc", "nack pli"}),
                                       C(c.fec_pt, c.fec_codec, "")};
    // The send-time fields the egress writes after the FEC generator.
    const std::vector<webrtc::RtpExtension> extensions = {
        webrtc::RtpExtension(webrtc::kUriTransportSequenceNumber, 3),
        webrtc::RtpExtension(webrtc::kUriAbsSendTime, 4)};
    VideoSendParameters send;
    send.codecs = codecs;
    send.extensions = extensions;
    send.mid = "0";
    VideoRecvParameters recv;
    recv.codecs = codecs;
    recv.extensions = extensions;
    ASSERT_TRUE(sender_->SetSendParameters(send));
    ASSERT_TRUE(receiver_->SetRecvParameters(recv));
    ASSERT_TRUE(sender_->AddSendStream(sp));
    ASSERT_TRUE(sender_->SetVideoSend(kSsrc, nullptr, capturer_.get()));
    // The receiver gets the same StreamParams as the sender, and so learns from the group which
    // SSRC carries FEC for kSsrc.
    ASSERT_TRUE(receiver_->AddRecvStream(sp));
    ASSERT_TRUE(receiver_->SetSink(kSsrc, &sink_));
    ASSERT_TRUE(sender_->SetSend(true));
    ASSERT_NE(receiver_->GetRecvStream(kSsrc), nullptr);
  });

  webrtc::VideoReceiveStream::Stats stats;
  // Each frame moves the clock by 33 and then by six single steps, 39 in all, with packets carried
  // across after every small step. The count of 300 only bounds a run that never recovers enough.
  for (int frame = 0; frame < 300; ++frame) {
    clock_.AdvanceTime(33);
    capturer_->CaptureFrame(rtc::TimeMicros());
    for (int step = 0; step < 6; ++step) {
      clock_.AdvanceTime(1);
      Pump();
    }
    // Samples at frames 29, 59 and so on up to 299, so a run that uses all its frames still ends
    // with fresh statistics.
    if (frame % 30 == 29) {
      stats = worker_->Invoke<webrtc::VideoReceiveStream::Stats>(
          RTC_FROM_HERE, [&] { return receiver_->GetRecvStream(kSsrc)->GetStats(); });
      if (stats.packets_recovered >= 3 && sink_.frames >= 30) break;
    }
  }
  // Without a real loss the recovery checks below would prove nothing.
  EXPECT_GT(a_to_b_.dropped(), 0);
  EXPECT_GE(stats.packets_recovered, 3u) << "dropped " << a_to_b_.dropped();
  EXPECT_GE(sink_.frames, 30);
  // The stream's own FEC receiver saw the FEC SSRC: nobody else took it.
  EXPECT_NE(stats.fec_stats.find("\"enable\":true"), std::string::npos) << stats.fec_stats;
  EXPECT_EQ(stats.fec_stats.find("\"numFecPackets\":0,"), std::string::npos) << stats.fec_stats;
}

const Case kCases[] = {
    {"Flexfec", "flexfec-03", 40, ""},
    {"Crsfec", "crsfec", 41, "version:2.0"},
};

INSTANTIATE_TEST_SUITE_P(Table, ChannelFecTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Becomes the suffix of the test name, which gtest limits to letters,
                           // digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace cricket
