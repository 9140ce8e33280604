#include "sdk/zcore_webrtc/mrl_sdp_rewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/jsep.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/sdk_base/mrl_string_split.h"
#include "sdk/zcore_webrtc/mrl_sdp_test_offers.h"
#include "system_wrappers/field_trial.h"

namespace zelk {
namespace {

std::vector<std::string> Lines(const std::string& sdp) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < sdp.size()) {
    size_t end = sdp.find("\r\n", pos);
    if (end == std::string::npos) end = sdp.size();
    out.push_back(sdp.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

int IndexOf(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::string LineOf(const std::string& sdp, const std::string& prefix) {
  auto lines = Lines(sdp);
  int i = IndexOf(lines, prefix);
  return i < 0 ? std::string() : lines[i];
}

class ScopedTrials {
 public:
  explicit ScopedTrials(const char* text) { webrtc::field_trial::InitFieldTrialsFromString(text); }
  ~ScopedTrials() { webrtc::field_trial::InitFieldTrialsFromString(nullptr); }
};

class MrlSdpRewriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    av_ = new std::string(test::MakePlatformOffer({true, true, true}));
    audio_ = new std::string(test::MakePlatformOffer({true, false, false}));
  }
  static void TearDownTestSuite() {
    delete av_;
    delete audio_;
  }
  MrlSdpRewriteContext Context(bool local, bool audio, bool video) {
    MrlSdpRewriteContext ctx;
    ctx.connection_id = "conn-1";
    ctx.is_local = local;
    ctx.audio_enabled = audio;
    ctx.video_enabled = video;
    ctx.media_config = new rtc::RefCountedObject<MrlMediaConfig>();
    ctx.media_config->audio_codec = "opus";
    ctx.media_config->video_codec = "H264";
    ctx.media_config->audio_bps = 64;
    ctx.media_config->stereo = 1;
    ctx.media_config->video_bps = 900;
    return ctx;
  }
  static std::string* av_;
  static std::string* audio_;
};
std::string* MrlSdpRewriterTest::av_ = nullptr;
std::string* MrlSdpRewriterTest::audio_ = nullptr;

TEST_F(MrlSdpRewriterTest, LocalOfferLayout) {
  ScopedTrials trials(
      "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-FECRedundancy/Enabled/");
  AddCandidateIpToBlacklist("10.1.1.1");
  auto ctx = Context(true, true, true);
  ctx.media_config->audio_nack = true;
  std::string sdp = *av_;
  ProcessLocalSdp(ctx, &sdp, true);
  RemoveCandidateIpFromBlacklist("10.1.1.1");

  auto lines = Lines(sdp);
  int group = IndexOf(lines, "a=group:");
  ASSERT_GE(group, 0);
  EXPECT_EQ("a=udp-blacklist: 10.1.1.1", lines[group + 1]);
  int audio = IndexOf(lines, "m=audio");
  int video = IndexOf(lines, "m=video");
  EXPECT_EQ("a=zelkvideonego: 0", lines[IndexOf(lines, "m=") - 1]);
  EXPECT_EQ("b=AS:64", lines[audio + 1]);
  EXPECT_EQ("b=AS:900", lines[video + 1]);
  EXPECT_EQ("a=rtcp-fb:111 nack", lines[IndexOf(lines, "a=rtpmap:111 ") + 1]);
  EXPECT_EQ(
      "a=fmtp:111 minptime=10;useinbandfec=1;maxaveragebitrate=64000;maxplaybackrate=48000;"
      "usedtx=1;stereo=1;sprop-stereo=1",
      LineOf(sdp, "a=fmtp:111"));
  std::vector<std::string> video_fields;
  SplitString(lines[video], ' ', &video_fields);
  EXPECT_EQ("102", video_fields[3]);
  // The end lines fall into the last (data-channel) section.
  size_t n = lines.size();
  EXPECT_EQ("a=adaption:1", lines[n - 4]);
  EXPECT_EQ("a=zelkvideocanbeclosed:1", lines[n - 3]);
  EXPECT_EQ("a=zelkversion:2.0", lines[n - 2]);
  EXPECT_EQ("a=zelkfecredundancy:1", lines[n - 1]);
  EXPECT_GT(IndexOf(lines, "m=application"), video);
  EXPECT_TRUE(test::PlatformAcceptsOffer(sdp));
  // A real second peer takes the rewritten offer and answers it.
  EXPECT_NE(std::string::npos, test::MakePlatformAnswer(sdp).find("m=audio"));
}

// The server's answer as a real peer writes it gets our audio parameters.
TEST_F(MrlSdpRewriterTest, RemoteRealAnswer) {
  ScopedTrials trials("");
  std::string offer = *av_;
  auto ctx = Context(true, true, true);
  ProcessLocalSdp(ctx, &offer, true);
  std::string answer = test::MakePlatformAnswer(offer);
  ASSERT_NE(std::string::npos, answer.find("a=rtpmap:111 opus/48000/2"));
  ProcessRemoteSdp(ctx, &answer, true);
  auto lines = Lines(answer);
  EXPECT_EQ("b=AS:64", lines[IndexOf(lines, "m=audio") + 1]);
  std::string fmtp = LineOf(answer, "a=fmtp:111");
  for (const char* p : {"maxaveragebitrate=64000", "maxplaybackrate=48000", "usedtx=1",
                        "stereo=1", "sprop-stereo=1"}) {
    EXPECT_NE(std::string::npos, fmtp.find(p)) << p;
  }
  // A second pass adds nothing.
  std::string again = answer;
  ProcessRemoteSdp(ctx, &again, true);
  EXPECT_EQ(answer, again);
  webrtc::SdpParseError error;
  EXPECT_NE(nullptr, webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer, &error))
      << error.description;
}

TEST_F(MrlSdpRewriterTest, OfferAndAnswerTable) {
  struct Case {
    const char* what;
    const char* trials;
    bool audio_only;
    bool is_offer;
    bool local;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"audio-only offer", "Zelk-VideoNego/Enabled/", true, true, true,
       {"a=zelkversion:0.0", "a=zelkfecredundancy:0", "a=zelkvideonego: 1", "b=AS:64"},
       {"a=adaption:", "a=zelkvideocanbeclosed:", "a=udp-blacklist:"}},
      {"local answer", "", false, false, true,
       {"a=zelkversion:0.0", "a=zelkfecredundancy:0", "a=zelkvideonego: 0"},
       {"b=AS:", "maxaveragebitrate", "usedtx", "stereo", "a=adaption:"}},
      {"remote peer offer: no bandwidth, only stereo", "", false, true, false,
       {"stereo=1", "sprop-stereo=1", "a=adaption:0", "a=zelkvideocanbeclosed:1"},
       {"b=AS:", "maxaveragebitrate", "usedtx"}},
      {"tcc cancelled by the user trial",
       "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/"
       "Zelk-UserControlVideoAdaption/Disabled/Zelk-VideoCanbeClosed/Disabled/",
       false, true, true,
       {"a=zelkversion:0.0", "a=adaption:0", "a=zelkvideocanbeclosed:0"},
       {"a=zelkversion:2.0", "a=adaption:1"}},
  };
  for (const Case& c : cases) {
    ScopedTrials trials(c.trials);
    auto ctx = Context(c.local, true, !c.audio_only);
    std::string sdp = c.audio_only ? *audio_ : *av_;
    ProcessLocalSdp(ctx, &sdp, c.is_offer);
    for (const char* p : c.present) EXPECT_NE(std::string::npos, sdp.find(p)) << c.what << ": " << p;
    for (const char* a : c.absent) EXPECT_EQ(std::string::npos, sdp.find(a)) << c.what << ": " << a;
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp)) << c.what;
  }
}

TEST_F(MrlSdpRewriterTest, SvcModeRemovedForScreenStreamWhenSvcOn) {
  ScopedTrials trials(
      "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled/");
  ASSERT_TRUE(webrtc::field_trial::IsSvcEnabled());
  std::string base = *av_;
  size_t pos = base.find("a=fmtp:102 ");
  ASSERT_NE(std::string::npos, pos);
  base.insert(base.find("\r\n", pos), ";scalability-mode=L1T3");
  struct Case {
    int role;
    int user_svc;
    bool removed;
  } cases[] = {{1, -1, true}, {0, 0, true}, {0, -1, false}, {1, 1, false}, {0, 1, false}};
  for (const Case& c : cases) {
    auto ctx = Context(true, true, true);
    ctx.stream_role = c.role;
    ctx.media_config->user_video_svc = c.user_svc;
    std::string sdp = base;
    ProcessLocalSdp(ctx, &sdp, true);
    EXPECT_EQ(c.removed, sdp.find("scalability-mode") == std::string::npos)
        << c.role << "/" << c.user_svc;
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp));
  }
}

TEST_F(MrlSdpRewriterTest, RemoteAnswerFillsOnlyWhatIsMissing) {
  ScopedTrials trials("");
  struct Case {
    const char* what;
    bool audio_enabled;
    bool is_offerer;
    bool local;
    const char* fmtp_before;
    const char* fmtp_after;  // nullptr: text unchanged
    bool has_bandwidth;
  } cases[] = {
      {"local publisher", true, true, true, "a=fmtp:111 minptime=10;useinbandfec=1",
       "a=fmtp:111 minptime=10;useinbandfec=1;maxaveragebitrate=64000;maxplaybackrate=48000;"
       "usedtx=1;stereo=1;sprop-stereo=1",
       false},
      {"already complete", true, true, true,
       "a=fmtp:111 maxaveragebitrate=20000;maxplaybackrate=16000;usedtx=0;stereo=0;sprop-stereo=0",
       "a=fmtp:111 maxaveragebitrate=20000;maxplaybackrate=16000;usedtx=0;stereo=0;sprop-stereo=0",
       true},
      {"sprop-stereo counts as stereo", true, true, false, "a=fmtp:111 sprop-stereo=0",
       "a=fmtp:111 sprop-stereo=0", false},
      {"not the offerer", true, false, true, "a=fmtp:111 minptime=10", nullptr, false},
      {"audio off", false, true, true, "a=fmtp:111 minptime=10", nullptr, false},
  };
  for (const Case& c : cases) {
    std::string sdp = *av_;
    size_t pos = sdp.find("a=fmtp:111 ");
    sdp.replace(pos, sdp.find("\r\n", pos) - pos, c.fmtp_before);
    if (c.has_bandwidth) sdp.insert(sdp.find("\r\n", sdp.find("m=audio")) + 2, "b=AS:30\r\n");
    const std::string before = sdp;
    ProcessRemoteSdp(Context(c.local, c.audio_enabled, true), &sdp, c.is_offerer);
    if (!c.fmtp_after) {
      EXPECT_EQ(before, sdp) << c.what;
      continue;
    }
    EXPECT_EQ(c.fmtp_after, LineOf(sdp, "a=fmtp:111")) << c.what;
    size_t bandwidth = 0;
    for (const std::string& l : Lines(sdp)) bandwidth += l.compare(0, 5, "b=AS:") == 0;
    EXPECT_EQ(c.local || c.has_bandwidth ? 1u : 0u, bandwidth) << c.what;
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp)) << c.what;
  }
}

}  // namespace
}  // namespace zelk
