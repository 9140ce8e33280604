#include "pc/rtp_capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webrtc {
namespace {

cricket::Codec MakeCodec(int id, const std::string& name) {
  cricket::Codec codec;
  codec.id = id;
  codec.name = name;
  codec.clockrate = 90000;
  return codec;
}

TEST(RtpCapabilitiesTest, FecMechanismsFollowTheCodecList) {
  struct Case {
    std::vector<std::string> names;
    std::vector<FecMechanism> fec;
  } cases[] = {
      {{"VP8"}, {}},
      {{"VP8", "red"}, {FecMechanism::kRed}},
      {{"VP8", "ulpfec"}, {}},  // ULPFEC rides in RED; alone it offers nothing
      {{"VP8", "RED", "ulpfec"}, {FecMechanism::kRed, FecMechanism::kRedAndUlpfec}},
      {{"VP8", "flexfec-03"}, {FecMechanism::kFlexfec}},
      {{"VP8", "crsfec"}, {FecMechanism::kCrsfec}},
      {{"VP8", "red", "ulpfec", "flexfec-03", "CRSFEC"},
       {FecMechanism::kRed, FecMechanism::kRedAndUlpfec, FecMechanism::kFlexfec,
        FecMechanism::kCrsfec}},
  };
  for (const Case& c : cases) {
    std::vector<cricket::Codec> codecs;
    int pt = 96;
    for (const std::string& name : c.names) codecs.push_back(MakeCodec(pt++, name));
    RtpCapabilities caps = ToRtpCapabilities("video", codecs, {});
    EXPECT_EQ(c.fec, caps.fec) << c.names.size() << " codecs, last " << c.names.back();
  }
}

TEST(RtpCapabilitiesTest, CodecsAndExtensionsCarryTheirValues) {
  cricket::Codec opus = MakeCodec(111, "opus");
  opus.clockrate = 48000;
  opus.channels = 2;
  opus.fmtp = "minptime=10;useinbandfec=1";
  opus.has_fmtp = true;
  opus.feedback = {"nack", "transport-cc"};
  RtpCapabilities caps = ToRtpCapabilities(
      "audio", {opus}, {RtpExtension("urn:ietf:params:rtp-hdrext:ssrc-audio-level", 1)});
  ASSERT_EQ(1u, caps.codecs.size());
  const RtpCodecCapability& c = caps.codecs[0];
  EXPECT_EQ("opus", c.name);
  EXPECT_EQ("audio", c.kind);
  EXPECT_EQ(48000, c.clock_rate);
  EXPECT_EQ(2, c.num_channels);
  EXPECT_EQ(111, c.preferred_payload_type);
  EXPECT_EQ((std::vector<std::string>{"nack", "transport-cc"}), c.rtcp_feedback);
  EXPECT_EQ("10", c.parameters.at("minptime"));
  EXPECT_EQ("1", c.parameters.at("useinbandfec"));
  ASSERT_EQ(1u, caps.header_extensions.size());
  EXPECT_EQ(1, caps.header_extensions[0].preferred_id);
  EXPECT_TRUE(caps.fec.empty());
}

}  // namespace
}  // namespace webrtc
