#include "modules/rtp_rtcp/source/rtp_extension_support.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct Case {
  const char* uri;
  bool audio;
  bool video;
};

const Case kCases[] = {
    {"urn:ietf:params:rtp-hdrext:ssrc-audio-retransmit", true, false},
    {"urn:ietf:params:rtp-hdrext:framemarking", false, true},
    {"urn:ietf:params:rtp-hdrext:ssrc-audio-level", true, false},
    {"urn:ietf:params:rtp-hdrext:toffset", false, true},
    {"urn:3gpp:video-orientation", false, true},
    {"urn:ietf:params:rtp-hdrext:sdes:mid", true, true},
    {"urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id", true, true},
    {"urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id", true, true},
    {"http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time", true, true},
    {"http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01", true, true},
    {"http://www.webrtc.org/experiments/rtp-hdrext/playout-delay", false, true},
    {"urn:ietf:params:rtp-hdrext:csrc-audio-level", false, false},
    {"urn:x-unknown", false, false},
};

TEST(RtpExtensionSupportTest, AudioAndVideoSets) {
  for (const Case& c : kCases) {
    EXPECT_EQ(IsRtpExtensionSupportedForAudio(c.uri), c.audio) << c.uri;
    EXPECT_EQ(IsRtpExtensionSupportedForVideo(c.uri), c.video) << c.uri;
  }
}

}  // namespace
}  // namespace webrtc
