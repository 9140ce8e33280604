// The media-server stand-in of tests/service takes the offers this engine
// sends: no candidates, the engine's own a= lines, rewritten codecs.

#include <gtest/gtest.h>

#include <string>

#include "api/jsep.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_sdp_rewriter.h"
#include "sdk/zcore_webrtc/mrl_sdp_test_offers.h"
#include "support/service_process.h"
#include "system_wrappers/field_trial.h"

namespace zelk {
namespace {

// Runs each case through the whole path: build a platform offer, rewrite it with ProcessLocalSdp,
// post it to the media service, then parse the reply as an SDP answer.
TEST(MrlMediaServerOfferTest, RewrittenOffersAreAnswered) {
  // The field trial code keeps this pointer instead of copying the text, so the string has to
  // outlive its use; a literal does.
  webrtc::field_trial::InitFieldTrialsFromString(
      "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-FECRedundancy/Enabled/"
      "Zelk-VideoCanbeClosed/Enabled/Zelk-VideoNego/Enabled/");
  // Listed before the loop, whose checks expect an a=udp-blacklist: line in each rewritten offer.
  AddCandidateIpToBlacklist("10.1.1.1");
  test::ServiceProcess service;
  ASSERT_TRUE(service.Start({"media"})) << service.error();
  struct Case {
    test::OfferKind kind;
    bool local;
  };
  // Audio with video is tried as local and as remote; the last two cases drop video, then audio as
  // well.
  const Case cases[] = {
      {{true, true, true}, true},
      {{true, true, true}, false},
      {{true, false, true}, true},
      {{false, false, true}, true},
  };
  for (const Case& c : cases) {
    // Bools print as 1 or 0, so the third case, with audio, no video and local, is traced as
    // "101".
    SCOPED_TRACE(std::to_string(c.kind.audio) + std::to_string(c.kind.video) +
                 std::to_string(c.local));
    std::string offer = test::MakePlatformOffer(c.kind);
    ASSERT_FALSE(offer.empty());
    MrlSdpRewriteContext ctx;
    ctx.connection_id = "conn-1";
    ctx.is_local = c.local;
    ctx.audio_enabled = c.kind.audio;
    ctx.video_enabled = c.kind.video;
    ctx.media_config = new rtc::RefCountedObject<MrlMediaConfig>();
    ctx.media_config->audio_codec = "opus";
    ctx.media_config->video_codec = "H264";
    ctx.media_config->audio_bps = 64;
    ctx.media_config->video_bps = 900;
    ctx.media_config->audio_nack = true;
    ProcessLocalSdp(ctx, &offer, true);
    ASSERT_EQ(std::string::npos, offer.find("a=candidate"));
    ASSERT_NE(std::string::npos, offer.find("a=zelkversion:2.0"));
    ASSERT_NE(std::string::npos, offer.find("a=udp-blacklist:"));

    Json::Value body;
    body["sdp"] = offer;
    Json::Value reply = service.Control("media/offer", body);
    ASSERT_TRUE(reply["ok"].asBool()) << reply["error"].asString() << "\n" << offer;
    std::string answer = reply["sdp"].asString();
    // The offer carries no candidates, so the answer has to supply the addresses to connect to.
    EXPECT_NE(std::string::npos, answer.find("a=candidate")) << answer;
    webrtc::SdpParseError error;
    EXPECT_TRUE(webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer, &error))
        << error.description << " in " << error.line;
  }
  RemoveCandidateIpFromBlacklist("10.1.1.1");
  // Both settings are global to the process; undoing them keeps them from later tests.
  webrtc::field_trial::InitFieldTrialsFromString(nullptr);
}

}  // namespace
}  // namespace zelk
