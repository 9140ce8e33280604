#include "pc/channel.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/test/fake_media_engine.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

using webrtc::RtpTransceiverDirection;
using webrtc::SdpType;

MediaContentDescription Content(RtpTransceiverDirection direction, uint32_t ssrc) {
  MediaContentDescription m;
  m.type = MEDIA_TYPE_AUDIO;
  m.mid = "0";
  m.direction = direction;
  m.codecs = {webrtc::test::MakeCodec(111, "opus", 48000, 2), webrtc::test::MakeCodec(0, "PCMU", 8000, 1)};
  m.extensions = {webrtc::RtpExtension("urn:ietf:params:rtp-hdrext:sdes:mid", 4)};
  m.bandwidth_as = 64;
  if (ssrc) {
    StreamParams sp;
    sp.ssrcs = {ssrc};
    sp.cname = "c";
    m.streams.push_back(sp);
  }
  return m;
}

struct DirectionCase {
  RtpTransceiverDirection local;
  RtpTransceiverDirection remote;  // as the peer wrote it
  bool send;
  bool playout;
};

class ChannelDirectionTest : public ::testing::TestWithParam<DirectionCase> {};

// Only the worker thread is needed: nothing is sent.
TEST_P(ChannelDirectionTest, DirectionsGiveSendAndPlayout) {
  const DirectionCase& c = GetParam();
  auto worker = rtc::Thread::Create();
  worker->Start();
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    auto mc = std::make_unique<webrtc::test::RecordingVoiceChannel>();
    webrtc::test::RecordingVoiceChannel* media = mc.get();
    VoiceChannel channel(worker.get(), worker.get(), std::move(mc), "0", {});
    std::string error;
    ASSERT_TRUE(channel.SetLocalContent(Content(c.local, 11), SdpType::kOffer, &error)) << error;
    ASSERT_TRUE(channel.SetRemoteContent(Content(c.remote, 22), SdpType::kAnswer, &error)) << error;
    channel.OnReadyToSend(true);
    EXPECT_EQ(c.send, channel.sending());
    EXPECT_EQ(c.playout, channel.receiving());
    std::unique_lock<std::mutex> lock(media->record.mu);
    EXPECT_EQ(c.send, media->record.sending);
    EXPECT_EQ(c.playout, media->record.playout);
    // Send parameters come from the peer's content, receive ones from ours.
    EXPECT_EQ(2u, media->record.send_params.codecs.size());
    EXPECT_EQ(64000, media->record.send_params.max_bandwidth_bps);
    EXPECT_EQ("0", media->record.recv_params.mid);
    ASSERT_EQ(1u, media->record.send_streams.size());
    EXPECT_EQ(11u, media->record.send_streams[0].first_ssrc());
    ASSERT_EQ(1u, media->record.recv_streams.size());
    EXPECT_EQ(22u, media->record.recv_streams[0].first_ssrc());
    // Disabled (a rejected section): nothing sends or plays.
    lock.unlock();
    channel.Disable();
    lock.lock();
    EXPECT_FALSE(media->record.sending);
    EXPECT_FALSE(media->record.playout);
  });
  worker->Stop();
}

using D = RtpTransceiverDirection;
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelDirectionTest,
    ::testing::Values(DirectionCase{D::kSendRecv, D::kSendRecv, true, true},
                      DirectionCase{D::kSendOnly, D::kRecvOnly, true, false},
                      DirectionCase{D::kRecvOnly, D::kSendOnly, false, true},
                      DirectionCase{D::kSendRecv, D::kRecvOnly, true, true},
                      DirectionCase{D::kSendRecv, D::kSendOnly, false, true},
                      DirectionCase{D::kSendOnly, D::kInactive, false, false},
                      DirectionCase{D::kInactive, D::kSendRecv, false, false}));

TEST(ChannelTest, StreamsFollowTheContentAndSendingWaitsForKeys) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    auto mc = std::make_unique<webrtc::test::RecordingVoiceChannel>();
    webrtc::test::RecordingVoiceChannel* media = mc.get();
    VoiceChannel channel(worker.get(), worker.get(), std::move(mc), "0", {});
    std::string error;
    ASSERT_TRUE(channel.SetLocalContent(Content(D::kSendRecv, 11), SdpType::kOffer, &error));
    ASSERT_TRUE(channel.SetRemoteContent(Content(D::kSendRecv, 22), SdpType::kAnswer, &error));
    EXPECT_FALSE(channel.sending());  // no keys yet
    channel.OnReadyToSend(true);
    EXPECT_TRUE(channel.sending());
    // A new remote stream replaces the old one.
    ASSERT_TRUE(channel.SetRemoteContent(Content(D::kSendRecv, 33), SdpType::kOffer, &error));
    {
      std::lock_guard<std::mutex> lock(media->record.mu);
      ASSERT_EQ(1u, media->record.recv_streams.size());
      EXPECT_EQ(33u, media->record.recv_streams[0].first_ssrc());
    }
    EXPECT_EQ((std::vector<uint32_t>{33}), channel.remote_ssrcs());
    EXPECT_EQ((std::vector<int>{111, 0}), channel.remote_payload_types());
    // Without a transport nothing can go out, and the channel says so.
    rtc::CopyOnWriteBuffer p = webrtc::test::MakeRtpPacket(111, 1, 11, 40);
    EXPECT_FALSE(channel.SendPacket(&p, webrtc::PacketOptions()));
    EXPECT_FALSE(channel.SendRtcp(&p));
  });
  worker->Stop();
}

TEST(ChannelTest, RemoteStreamsGetTheFecKindOfTheirCodecs) {
  using webrtc::test::MakeCodec;
  struct Case {
    std::vector<Codec> codecs;
    int kind;
  };
  const Case cases[] = {
      {{MakeCodec(96, "VP8", 90000, 0)}, 0},
      {{MakeCodec(96, "VP8", 90000, 0), MakeCodec(35, "flexfec-03", 90000, 0)}, 2},
      {{MakeCodec(96, "VP8", 90000, 0), MakeCodec(36, "CRSFEC", 90000, 0)}, 3},
      // Both: the later one wins.
      {{MakeCodec(36, "crsfec", 90000, 0), MakeCodec(35, "flexfec-03", 90000, 0)}, 2},
  };
  auto worker = rtc::Thread::Create();
  worker->Start();
  for (const Case& c : cases) {
    worker->Invoke<void>(RTC_FROM_HERE, [&] {
      auto mc = std::make_unique<webrtc::test::RecordingVideoChannel>();
      webrtc::test::RecordingVideoChannel* media = mc.get();
      VideoChannel channel(worker.get(), worker.get(), std::move(mc), "1", {});
      MediaContentDescription remote = Content(D::kSendRecv, 22);
      remote.type = MEDIA_TYPE_VIDEO;
      remote.codecs = c.codecs;
      std::string error;
      ASSERT_TRUE(channel.SetRemoteContent(remote, SdpType::kOffer, &error));
      std::lock_guard<std::mutex> lock(media->record.mu);
      ASSERT_EQ(1u, media->record.recv_streams.size());
      EXPECT_EQ(c.kind, media->record.recv_streams[0].fec_kind);
    });
  }
  worker->Stop();
}

}  // namespace
}  // namespace cricket
