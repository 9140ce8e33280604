#include "api/video_codecs/sdp_video_format.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

TEST(SdpVideoFormatTest, ToStringWithoutParameters) {
  EXPECT_EQ(SdpVideoFormat("H264").ToString(),
            "[encoder] Codec name: H264, parameters: { } bForceHardEncoder:0");
}

TEST(SdpVideoFormatTest, ToStringListsParametersInKeyOrder) {
  SdpVideoFormat format("H264", {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}});
  format.bForceHardEncoder = true;
  EXPECT_EQ(format.ToString(),
            "[encoder] Codec name: H264, parameters: { packetization-mode=1 "
            "profile-level-id=42e01f } bForceHardEncoder:1");
  SdpVideoFormat copy = format;
  EXPECT_TRUE(copy.bForceHardEncoder);
  EXPECT_FALSE(SdpVideoFormat("VP8", {}).bForceHardEncoder);
}

TEST(SdpVideoFormatTest, SameCodecComparesH264ProfileAndMode) {
  SdpVideoFormat a("H264", {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}});
  SdpVideoFormat b("h264", {{"profile-level-id", "42e034"}, {"packetization-mode", "1"}});
  SdpVideoFormat c("H264", {{"profile-level-id", "42e01f"}});
  EXPECT_TRUE(a.IsSameCodec(b));
  EXPECT_FALSE(a.IsSameCodec(c));
  EXPECT_TRUE(SdpVideoFormat("VP8").IsSameCodec(SdpVideoFormat("vp8")));
  EXPECT_FALSE(SdpVideoFormat("VP8").IsSameCodec(SdpVideoFormat("VP9")));
}

}  // namespace
}  // namespace webrtc
