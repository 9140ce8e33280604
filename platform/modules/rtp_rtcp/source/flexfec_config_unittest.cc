#include "modules/rtp_rtcp/source/flexfec_config.h"

#include "gtest/gtest.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

TEST(FlexfecConfigTest, FieldTrials) {
  struct Case {
    const char* trials;
    bool advertised_enabled;
    bool advertised_disabled;
    bool enabled;
  };
  const Case cases[] = {
      {"", false, false, false},
      {"WebRTC-FlexFEC-03-Advertised/Enabled/WebRTC-FlexFEC-03/Enabled/", true, false, true},
      {"WebRTC-FlexFEC-03-Advertised/Disabled/", false, true, false},
      {"WebRTC-FlexFEC-03/Enabled/", false, false, true},
  };
  for (const Case& c : cases) {
    field_trial::InitFieldTrialsFromString(c.trials);
    EXPECT_EQ(IsFlexfecAdvertisedTrialEnabled(), c.advertised_enabled) << c.trials;
    EXPECT_EQ(IsFlexfecAdvertisedTrialDisabled(), c.advertised_disabled) << c.trials;
    EXPECT_EQ(IsFlexfecTrialEnabled(), c.enabled) << c.trials;
  }
  field_trial::InitFieldTrialsFromString(nullptr);
}

TEST(FlexfecConfigTest, FecFrGroup) {
  cricket::StreamParams stream;
  stream.ssrcs = {100};
  EXPECT_FALSE(GetFlexfecSsrc(stream, 100));
  EXPECT_FALSE(AddFlexfecSsrc(&stream, 101, 200));  // not the stream's SSRC
  EXPECT_TRUE(AddFlexfecSsrc(&stream, 100, 200));
  EXPECT_FALSE(AddFlexfecSsrc(&stream, 100, 300));  // paired already
  EXPECT_EQ(GetFlexfecSsrc(stream, 100), 200u);
  EXPECT_FALSE(GetFlexfecSsrc(stream, 200));
  EXPECT_EQ(stream.ssrcs, (std::vector<uint32_t>{100, 200}));
  ASSERT_EQ(stream.ssrc_groups.size(), 1u);
  EXPECT_EQ(stream.ssrc_groups[0].semantics, "FEC-FR");
  // A malformed group of one SSRC names no FEC SSRC.
  cricket::StreamParams odd;
  odd.ssrcs = {5};
  odd.ssrc_groups.emplace_back("FEC-FR", std::vector<uint32_t>{5});
  EXPECT_FALSE(GetFlexfecSsrc(odd, 5));
}

TEST(FlexfecConfigTest, ReceiverOnlyForUsableConfigs) {
  struct Case {
    const char* name;
    FlexfecReceiveConfig config;
    bool want;
  };
  const Case cases[] = {
      {"usable", {118, 2, {1}}, true},
      {"no payload type", {-1, 2, {1}}, false},
      {"no FEC SSRC", {118, 0, {1}}, false},
      {"no protected SSRC", {118, 2, {}}, false},
      {"two protected SSRCs", {118, 2, {1, 3}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreateFlexfecReceiver(c.config, nullptr) != nullptr, c.want) << c.name;
}

}  // namespace
}  // namespace webrtc
