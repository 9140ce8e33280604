#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"

namespace webrtc {
namespace {

TEST(RtpHeaderExtensionMapTest, RegistersIdsOneTo255) {
  RtpHeaderExtensionMap map;
  EXPECT_FALSE(map.Register<TransmissionOffset>(0));
  EXPECT_FALSE(map.Register<TransmissionOffset>(256));
  EXPECT_TRUE(map.Register<TransmissionOffset>(1));
  EXPECT_TRUE(map.Register<RtpMid>(255));
  EXPECT_EQ(map.GetId(kRtpExtensionMid), 255);
  EXPECT_EQ(map.GetType(255), kRtpExtensionMid);
  EXPECT_EQ(map.GetType(2), kRtpExtensionNone);
}

TEST(RtpHeaderExtensionMapTest, RefusesConflicts) {
  RtpHeaderExtensionMap map;
  ASSERT_TRUE(map.Register<AudioLevel>(3));
  EXPECT_TRUE(map.Register<AudioLevel>(3));           // same pair again
  EXPECT_FALSE(map.Register<AbsoluteSendTime>(3));    // id taken
  EXPECT_FALSE(map.Register<AudioLevel>(4));          // type already placed
  EXPECT_EQ(map.GetId(kRtpExtensionAudioLevel), 3);
  EXPECT_EQ(map.Deregister(kRtpExtensionAudioLevel), 3);
  EXPECT_TRUE(map.Register<AbsoluteSendTime>(3));
}

TEST(RtpHeaderExtensionMapTest, RegistersByUri) {
  RtpHeaderExtensionMap map({RtpExtension("urn:ietf:params:rtp-hdrext:ssrc-audio-retransmit", 5),
                             RtpExtension("urn:ietf:params:rtp-hdrext:framemarking", 20),
                             RtpExtension("urn:x-unknown", 6)});
  EXPECT_EQ(map.GetId(kRtpExtensionAudioRetransmit), 5);
  EXPECT_EQ(map.GetId(kRtpExtensionFrameMarking), 20);
  EXPECT_EQ(map.GetType(6), kRtpExtensionNone);
  map.Deregister(std::string("urn:ietf:params:rtp-hdrext:framemarking"));
  EXPECT_FALSE(map.IsRegistered(kRtpExtensionFrameMarking));
}

TEST(RtpHeaderExtensionMapTest, EveryTypeHasOneUri) {
  for (int t = 1; t < kRtpExtensionNumberOfExtensions; ++t) {
    auto type = static_cast<RTPExtensionType>(t);
    std::string uri = RtpHeaderExtensionMap::UriOf(type);
    ASSERT_FALSE(uri.empty()) << t;
    EXPECT_EQ(RtpHeaderExtensionMap::TypeOfUri(uri), type) << uri;
  }
  EXPECT_STREQ(RtpHeaderExtensionMap::UriOf(kRtpExtensionAudioRetransmit),
               "urn:ietf:params:rtp-hdrext:ssrc-audio-retransmit");
  EXPECT_EQ(RtpHeaderExtensionMap::TypeOfUri("urn:3gpp:video-orientation"),
            kRtpExtensionVideoRotation);
}

}  // namespace
}  // namespace webrtc
