#include "pc/rtp_demuxer.h"

#include <gtest/gtest.h>

#include "pc/channel.h"
#include "pc/test/fake_media_engine.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

TEST(RtpDemuxerTest, RoutesBySsrcThenUnambiguousPayloadType) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    VoiceChannel audio(worker.get(), worker.get(),
                       std::make_unique<webrtc::test::RecordingVoiceChannel>(), "0", {});
    VideoChannel video(worker.get(), worker.get(),
                       std::make_unique<webrtc::test::RecordingVideoChannel>(), "1", {});
    RtpDemuxer demuxer;
    demuxer.SetChannel(&audio, {100}, {111, 13});
    demuxer.SetChannel(&video, {200, 201}, {96, 97, 13});
    struct Case {
      uint32_t ssrc;
      int pt;
      BaseChannel* want;
    };
    const Case cases[] = {
        {100, 96, &audio},   // SSRC wins over payload type
        {201, 97, &video},   // the RTX SSRC of the video stream
        {300, 111, &audio},  // unsignalled, by payload type; learnt
        {300, 96, &audio},   // the learnt SSRC stays put
        {400, 13, nullptr},  // payload type of both sections: no guess
        {500, 50, nullptr},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.want, demuxer.Find(c.ssrc, c.pt)) << c.ssrc << "/" << c.pt;
    }
    // Short or non-RTP bytes are counted, never parsed past their end.
    demuxer.OnRtpPacket(rtc::CopyOnWriteBuffer("\x80\x60", 2), 0);
    demuxer.OnRtpPacket(webrtc::test::MakeRtpPacket(50, 1, 999, 20), 0);
    EXPECT_EQ(1u, demuxer.stats().malformed);
    EXPECT_EQ(1u, demuxer.stats().unknown);
    demuxer.RemoveChannel(&audio);
    EXPECT_EQ(nullptr, demuxer.Find(100, 111));
    EXPECT_EQ(nullptr, demuxer.Find(300, 111));
    EXPECT_EQ(&video, demuxer.Find(400, 13));  // no longer ambiguous
  });
  worker->Stop();
}

// A peer cycling through SSRCs is still routed, but the memory of
// unsignalled SSRCs stays bounded.
TEST(RtpDemuxerTest, LearntSsrcsStayBounded) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    VoiceChannel audio(worker.get(), worker.get(),
                       std::make_unique<webrtc::test::RecordingVoiceChannel>(), "0", {});
    RtpDemuxer demuxer;
    demuxer.SetChannel(&audio, {100}, {111});
    for (uint32_t ssrc = 1000; ssrc < 11000; ++ssrc) {
      ASSERT_EQ(&audio, demuxer.Find(ssrc, 111)) << ssrc;
    }
    EXPECT_EQ(RtpDemuxer::kMaxLearntSsrcs, demuxer.learnt_ssrcs());
    EXPECT_EQ(&audio, demuxer.Find(1000, 96));  // a learnt one keeps its channel
  });
  worker->Stop();
}

}  // namespace
}  // namespace cricket
