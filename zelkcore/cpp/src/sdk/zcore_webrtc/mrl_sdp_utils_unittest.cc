#include "sdk/zcore_webrtc/mrl_sdp_utils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/sdk_base/mrl_string_split.h"
#include "sdk/zcore_webrtc/mrl_sdp_test_offers.h"
#include "system_wrappers/field_trial.h"

namespace zelk {
namespace {

// The line starting with `prefix` ("" when none).
std::string LineOf(const std::string& sdp, const std::string& prefix) {
  size_t pos = sdp.find("\n" + prefix);
  if (pos == std::string::npos) return std::string();
  ++pos;
  return sdp.substr(pos, sdp.find("\r\n", pos) - pos);
}

// The line that follows the line starting with `prefix`.
std::string LineAfter(const std::string& sdp, const std::string& prefix) {
  size_t pos = sdp.find("\n" + prefix);
  if (pos == std::string::npos) return std::string();
  pos = sdp.find("\r\n", pos + 1);
  if (pos == std::string::npos) return std::string();
  pos += 2;
  return sdp.substr(pos, sdp.find("\r\n", pos) - pos);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Inserts `line` after the line starting with `prefix`.
void InsertAfter(std::string* sdp, const std::string& prefix, const std::string& line) {
  size_t pos = sdp->find("\n" + prefix);
  ASSERT_NE(std::string::npos, pos) << prefix;
  pos = sdp->find("\r\n", pos + 1) + 2;
  sdp->insert(pos, line + "\r\n");
}

void ReplaceLine(std::string* sdp, const std::string& prefix, const std::string& line) {
  size_t pos = sdp->find("\n" + prefix);
  ASSERT_NE(std::string::npos, pos) << prefix;
  ++pos;
  sdp->replace(pos, sdp->find("\r\n", pos) - pos, line);
}

class MrlSdpUtilsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    av_offer_ = new std::string(test::MakePlatformOffer({true, true, true}));
    audio_offer_ = new std::string(test::MakePlatformOffer({true, false, false}));
  }
  static void TearDownTestSuite() {
    delete av_offer_;
    delete audio_offer_;
  }
  void SetUp() override {
    ASSERT_NE(std::string::npos, av_offer_->find("\nm=audio "));
    ASSERT_NE(std::string::npos, av_offer_->find("\nm=video "));
    ASSERT_NE(std::string::npos, av_offer_->find("a=rtpmap:111 opus/48000/2"));
    ASSERT_NE(std::string::npos, av_offer_->find("a=fmtp:111 minptime=10;useinbandfec=1\r\n"));
  }
  static std::string* av_offer_;
  static std::string* audio_offer_;
};
std::string* MrlSdpUtilsTest::av_offer_ = nullptr;
std::string* MrlSdpUtilsTest::audio_offer_ = nullptr;

std::vector<std::string> Formats(const std::string& mline) {
  std::vector<std::string> f;
  SplitString(mline, ' ', &f);
  return std::vector<std::string>(f.begin() + 3, f.end());
}

TEST_F(MrlSdpUtilsTest, PreferCodecMovesThePayloadTypeWithinItsSection) {
  const std::string audio_line = LineOf(*av_offer_, "m=audio");
  const std::string video_line = LineOf(*av_offer_, "m=video");
  struct Case {
    const char* codec;
    bool audio;
    bool ok;
    const char* first;  // expected first format when ok
  } cases[] = {
      {"opus", true, true, "111"},  {"PCMA", true, true, "8"},    {"pcmu", true, true, "0"},
      {"H264", false, true, "102"}, {"vp8", false, true, "96"},
      // Names from the other section, partial names and absent codecs.
      {"VP8", true, false, ""},     {"opus", false, false, ""},   {"op", true, false, ""},
      {"rt", false, false, ""},     {"G722", true, false, ""},
  };
  for (const Case& c : cases) {
    std::string sdp = *av_offer_;
    EXPECT_EQ(c.ok, PreferCodec(&sdp, c.codec, c.audio)) << c.codec;
    const std::string before = c.audio ? audio_line : video_line;
    const std::string after = LineOf(sdp, c.audio ? "m=audio" : "m=video");
    if (!c.ok) {
      EXPECT_EQ(*av_offer_, sdp) << c.codec;
      continue;
    }
    EXPECT_EQ(before.size(), after.size()) << c.codec;
    std::vector<std::string> old_f = Formats(before), new_f = Formats(after);
    ASSERT_EQ(old_f.size(), new_f.size());
    EXPECT_EQ(c.first, new_f[0]) << c.codec;
    // The others keep their order.
    std::vector<std::string> rest;
    for (const std::string& f : old_f) {
      if (f != c.first) rest.push_back(f);
    }
    EXPECT_EQ(rest, std::vector<std::string>(new_f.begin() + 1, new_f.end())) << c.codec;
    EXPECT_EQ(before.substr(0, before.find(' ', before.find(' ', 8) + 1)),
              after.substr(0, after.find(' ', after.find(' ', 8) + 1)));
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp)) << c.codec;
  }
}

TEST_F(MrlSdpUtilsTest, PreferCodecOnReorderedList) {
  std::string sdp = *av_offer_;
  std::string line = LineOf(sdp, "m=audio");
  std::string head = line.substr(0, line.find(" 111"));
  ReplaceLine(&sdp, "m=audio", head + " 0 8 111");
  EXPECT_TRUE(PreferCodec(&sdp, "opus", true));
  EXPECT_EQ(head + " 111 0 8", LineOf(sdp, "m=audio"));
}

TEST_F(MrlSdpUtilsTest, FindPayloadTypeReportsWhyItFailed) {
  std::string pt, error;
  size_t index = 0;
  EXPECT_TRUE(FindPerferCodecIdAndIndex(*av_offer_, "H264", false, 0, &pt, &index, &error));
  EXPECT_EQ("102", pt);
  EXPECT_EQ('\n', (*av_offer_)[index]);
  EXPECT_EQ(0u, av_offer_->compare(index + 1, 8, "m=video "));
  EXPECT_FALSE(FindPerferCodecIdAndIndex(*av_offer_, "red", true, 0, &pt, &index, &error));
  EXPECT_EQ("No rtpmap for red", error);
  EXPECT_FALSE(FindPerferCodecIdAndIndex(*audio_offer_, "VP8", false, 0, &pt, &index, &error));
  EXPECT_EQ("sdp: No m=video so can't prefer VP8", error);
  // A start after the only audio section finds no section.
  size_t after_audio = av_offer_->find("\nm=video");
  EXPECT_FALSE(
      FindPerferCodecIdAndIndex(*av_offer_, "opus", true, after_audio, &pt, &index, &error));
}

TEST_F(MrlSdpUtilsTest, SetCodecParamTable) {
  struct Case {
    const char* what;
    std::function<void(std::string*)> prepare;
    const char* codec;
    bool audio;
    const char* key;
    const char* value;
    const char* line_prefix;  // the line to look at afterwards
    const char* expected;
  } cases[] = {
      {"append to the platform's line", nullptr, "opus", true, "stereo", "1", "a=fmtp:111",
       "a=fmtp:111 minptime=10;useinbandfec=1;stereo=1"},
      {"replace an existing token",
       [](std::string* s) {
         ReplaceLine(s, "a=fmtp:111", "a=fmtp:111 minptime=10;maxaveragebitrate=20000;usedtx=1");
       },
       "opus", true, "maxaveragebitrate", "50000", "a=fmtp:111",
       "a=fmtp:111 minptime=10;maxaveragebitrate=50000;usedtx=1"},
      {"stereo does not take sprop-stereo",
       [](std::string* s) { ReplaceLine(s, "a=fmtp:111", "a=fmtp:111 sprop-stereo=1"); }, "opus",
       true, "stereo", "0", "a=fmtp:111", "a=fmtp:111 sprop-stereo=1;stereo=0"},
      {"fmtp without parameters",
       [](std::string* s) { ReplaceLine(s, "a=fmtp:111", "a=fmtp:111"); }, "opus", true, "usedtx",
       "1", "a=fmtp:111", "a=fmtp:111 usedtx=1"},
      {"new line after the rtpmap line", nullptr, "PCMU", true, "maxplaybackrate", "48000",
       "a=rtpmap:0 ", nullptr},
      {"payload type 11 never takes the lines of 111",
       [](std::string* s) {
         std::string m = LineOf(*s, "m=audio");
         ReplaceLine(s, "m=audio", m + " 11");
         InsertAfter(s, "a=rtpmap:8 ", "a=rtpmap:11 L16/44100");
       },
       "L16", true, "stereo", "1", "a=rtpmap:11 ", nullptr},
      {"video codec in the video section", nullptr, "H264", false, "x-google-min-bitrate", "100",
       "a=fmtp:102", nullptr},
  };
  for (const Case& c : cases) {
    std::string sdp = *av_offer_;
    if (c.prepare) c.prepare(&sdp);
    const std::string opus_before = LineOf(sdp, "a=fmtp:111");
    ASSERT_TRUE(SetCodecParam(&sdp, c.codec, c.audio, c.key, c.value)) << c.what;
    const std::string param = std::string(c.key) + "=" + c.value;
    if (c.expected) {
      EXPECT_EQ(c.expected, LineOf(sdp, c.line_prefix)) << c.what;
    } else if (std::string(c.line_prefix).find("rtpmap") != std::string::npos) {
      std::string pt = std::string(c.line_prefix).substr(9);
      pt.pop_back();
      EXPECT_EQ("a=fmtp:" + pt + " " + param, LineAfter(sdp, c.line_prefix)) << c.what;
      EXPECT_EQ(opus_before, LineOf(sdp, "a=fmtp:111")) << c.what;
    } else {
      std::string line = LineOf(sdp, c.line_prefix);
      EXPECT_EQ(param, line.substr(line.size() - param.size())) << c.what;
    }
    EXPECT_EQ(1u, Count(sdp, param)) << c.what;
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp)) << c.what;
  }
}

TEST_F(MrlSdpUtilsTest, SetCodecParamMissingCodecLeavesText) {
  std::string sdp = *audio_offer_;
  EXPECT_FALSE(SetCodecParam(&sdp, "VP8", false, "a", "1"));
  EXPECT_FALSE(SetCodecParam(&sdp, "G722", true, "a", "1"));
  EXPECT_EQ(*audio_offer_, sdp);
}

TEST_F(MrlSdpUtilsTest, AddCodecNackAfterRtpmapOnce) {
  std::string sdp = *av_offer_;
  std::string m = LineOf(sdp, "m=audio");
  ReplaceLine(&sdp, "m=audio", m + " 11");
  InsertAfter(&sdp, "a=rtpmap:8 ", "a=rtpmap:11 L16/44100");
  ASSERT_TRUE(AddCodecNack(&sdp, "L16", true));
  EXPECT_EQ("a=rtcp-fb:11 nack", LineAfter(sdp, "a=rtpmap:11 "));
  ASSERT_TRUE(AddCodecNack(&sdp, "opus", true));
  EXPECT_EQ("a=rtcp-fb:111 nack", LineAfter(sdp, "a=rtpmap:111 "));
  ASSERT_TRUE(AddCodecNack(&sdp, "opus", true));
  EXPECT_EQ(1u, Count(sdp, "a=rtcp-fb:111 nack\r\n"));
  EXPECT_FALSE(AddCodecNack(&sdp, "VP8", true));
  EXPECT_TRUE(test::PlatformAcceptsOffer(sdp));
}

TEST_F(MrlSdpUtilsTest, HasFmtpParamTable) {
  std::string sdp = *av_offer_;
  std::string with_11 = sdp;
  ReplaceLine(&with_11, "m=audio", LineOf(sdp, "m=audio") + " 11");
  InsertAfter(&with_11, "a=rtpmap:8 ", "a=rtpmap:11 L16/44100");
  struct Case {
    const std::string* sdp;
    const char* codec;
    const char* param;
    bool expected;
  } cases[] = {
      {&sdp, "opus", "useinbandfec", true},
      {&sdp, "opus", "minptime", true},
      {&sdp, "opus", "stereo", false},
      {&sdp, "PCMU", "minptime", false},  // no fmtp line
      {&sdp, "VP8", "minptime", false},   // not an audio codec
      {&with_11, "L16", "useinbandfec", false},  // 111's line is not 11's
      {audio_offer_, "opus", "useinbandfec", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, HasFmtpParam(*c.sdp, c.codec, c.param)) << c.codec << " " << c.param;
  }
  // A substring counts, as the server side expects.
  ReplaceLine(&sdp, "a=fmtp:111", "a=fmtp:111 sprop-stereo=1");
  EXPECT_TRUE(HasFmtpParam(sdp, "opus", "stereo"));
}

TEST_F(MrlSdpUtilsTest, DeleteSvcModeErasesExactlyTheMode) {
  struct Case {
    const char* fmtp;      // the video fmtp line before
    const char* expected;  // after ("" when the line goes)
  } cases[] = {
      {"a=fmtp:102 packetization-mode=1;scalability-mode=L1T3",
       "a=fmtp:102 packetization-mode=1"},
      {"a=fmtp:102 scalability-mode=L3T3_KEY;packetization-mode=1",
       "a=fmtp:102 packetization-mode=1"},
      {"a=fmtp:102 level-asymmetry-allowed=1;scalability-mode=L1T2;packetization-mode=1",
       "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1"},
      {"a=fmtp:102 scalability-mode=S2T3h", ""},
  };
  for (const Case& c : cases) {
    std::string sdp = *av_offer_;
    ReplaceLine(&sdp, "a=fmtp:102", c.fmtp);
    ReplaceLine(&sdp, "a=fmtp:97", "a=fmtp:97 apt=96;scalability-mode=L1T3");
    ASSERT_TRUE(DeleteSvcMode(&sdp)) << c.fmtp;
    EXPECT_EQ(std::string::npos, sdp.find("scalability-mode")) << c.fmtp;
    EXPECT_EQ(c.expected, LineOf(sdp, "a=fmtp:102")) << c.fmtp;
    EXPECT_EQ("a=fmtp:97 apt=96", LineOf(sdp, "a=fmtp:97")) << c.fmtp;
    EXPECT_EQ(std::string::npos, sdp.find(";\r\n"));
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp)) << c.fmtp;
  }
  std::string plain = *av_offer_;
  EXPECT_FALSE(DeleteSvcMode(&plain));
  EXPECT_EQ(*av_offer_, plain);
}

TEST_F(MrlSdpUtilsTest, LinePlacementTable) {
  struct Case {
    const char* what;
    std::function<bool(std::string*)> edit;
    bool ok;
    const char* after_prefix;  // the line that precedes the new one
    const char* line;
  } cases[] = {
      {"session line before the first m=",
       [](std::string* s) { return AddSessionLine(s, MakeVideoNegoLine(true)); }, true,
       "a=msid-semantic:", "a=zelkvideonego: 1"},
      {"audio bandwidth after m=audio",
       [](std::string* s) { return AddExtensionLine(s, MakeBandwidthLine(50), true); }, true,
       "m=audio", "b=AS:50"},
      {"video bandwidth after m=video",
       [](std::string* s) { return AddExtensionLine(s, MakeBandwidthLine(800), false); }, true,
       "m=video", "b=AS:800"},
      {"blacklist after a=group:",
       [](std::string* s) { return AddUdpBlackList(s, "10.0.0.1 10.0.0.2"); }, true, "a=group:",
       "a=udp-blacklist: 10.0.0.1 10.0.0.2"},
  };
  for (const Case& c : cases) {
    std::string sdp = *av_offer_;
    EXPECT_EQ(c.ok, c.edit(&sdp)) << c.what;
    EXPECT_EQ(c.line, LineAfter(sdp, c.after_prefix)) << c.what;
    EXPECT_EQ(sdp.size(), av_offer_->size() + std::string(c.line).size() + 2) << c.what;
    EXPECT_TRUE(test::PlatformAcceptsOffer(sdp)) << c.what;
  }
}

TEST_F(MrlSdpUtilsTest, EndLinesAndMissingAnchors) {
  std::string sdp = *audio_offer_;
  EXPECT_FALSE(AddVideoExtensionLine(&sdp, MakeAdaptionLine(true)));
  EXPECT_FALSE(AddExtensionLine(&sdp, MakeBandwidthLine(1), false));
  EXPECT_FALSE(AddEndExtensionLine(&sdp, ""));
  EXPECT_EQ(*audio_offer_, sdp);
  EXPECT_TRUE(AddEndExtensionLine(&sdp, MakeVersionLine(true)));
  EXPECT_EQ(*audio_offer_ + "a=zelkversion:2.0\r\n", sdp);

  std::string av = *av_offer_;
  EXPECT_TRUE(AddVideoExtensionLine(&av, MakeVideoCanBeClosedLine(false)));
  EXPECT_EQ(*av_offer_ + "a=zelkvideocanbeclosed:0\r\n", av);

  std::string bare = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
  EXPECT_FALSE(AddSessionLine(&bare, "a=x"));
  EXPECT_FALSE(AddUdpBlackList(&bare, "1.2.3.4"));
  EXPECT_FALSE(PreferCodec(&bare, "opus", true));
  EXPECT_FALSE(HasBandwidthLine(bare, true));
  EXPECT_EQ("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n", bare);
}

TEST_F(MrlSdpUtilsTest, HasBandwidthLineLooksInItsOwnSection) {
  std::string sdp = *av_offer_;
  EXPECT_FALSE(HasBandwidthLine(sdp, true));
  EXPECT_FALSE(HasBandwidthLine(sdp, false));
  AddExtensionLine(&sdp, MakeBandwidthLine(800), false);
  EXPECT_FALSE(HasBandwidthLine(sdp, true));
  EXPECT_TRUE(HasBandwidthLine(sdp, false));
  AddExtensionLine(&sdp, MakeBandwidthLine(50), true);
  EXPECT_TRUE(HasBandwidthLine(sdp, true));
}

TEST(MrlSdpCandidatesTest, ShortLinesAreSkipped) {
  const std::string sdp =
      "v=0\r\n"
      "a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host\r\n"
      "a=candidate:2 1 tcp 1518280447 10.0.0.2 443 typ host tcptype passive\r\n"
      "a=candidate:3 1 UDP 2122260223 10.0.0.3 50002 typ host\r\n"
      "a=candidate:4 1 udp 2122260223 10.0.0.4\r\n"
      "a=candidate:\r\n"
      "a=candidate:5 1 udp";
  std::vector<CandidateLine> got = ParseCandidates(sdp);
  ASSERT_EQ(3u, got.size());
  struct Want {
    const char* address;
    bool udp;
  } want[] = {{"127.0.0.1", true}, {"10.0.0.2", false}, {"10.0.0.3", false}};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(want[i].address, got[i].address);
    EXPECT_EQ(want[i].udp, got[i].udp);
    EXPECT_EQ(std::string::npos, got[i].line.find('\r'));
  }
  std::string text = sdp;
  EXPECT_TRUE(RemoveLine(&text, got[1].line));
  EXPECT_EQ(std::string::npos, text.find("10.0.0.2"));
  EXPECT_EQ(sdp.size() - got[1].line.size() - 2, text.size());
  EXPECT_FALSE(RemoveLine(&text, "a=candidate:1 1 udp 2122260223"));  // not a whole line
  EXPECT_TRUE(ParseCandidates("").empty());
}

TEST_F(MrlSdpUtilsTest, LoggedSdpHasNoIcePassword) {
  std::string pwd = LineOf(*av_offer_, "a=ice-pwd:");
  ASSERT_GT(pwd.size(), 12u);
  std::string secret = pwd.substr(10);
  std::string logged = SdpForLog(*av_offer_);
  EXPECT_EQ(std::string::npos, logged.find(secret));
  EXPECT_EQ(Count(*av_offer_, "a=ice-pwd:"), Count(logged, "a=ice-pwd:***\r\n"));
  EXPECT_NE(std::string::npos, logged.find(LineOf(*av_offer_, "a=ice-ufrag:")));
}

TEST(MrlSdpTrialTest, FieldTrialValueAndNames) {
  webrtc::field_trial::InitFieldTrialsFromString(
      "Zelk-FECVersion/Enabled-version:3/Zelk-VideoSVCMode/mode:L1T3/Zelk-Other/Enabled/");
  EXPECT_EQ("3", GetFieldTrialValue("Zelk-FECVersion", "version"));
  EXPECT_EQ("L1T3", GetFieldTrialValue("Zelk-VideoSVCMode", "mode"));
  EXPECT_EQ("", GetFieldTrialValue("Zelk-Other", "mode"));
  EXPECT_EQ("", GetFieldTrialValue("Zelk-Absent", "mode"));
  webrtc::field_trial::InitFieldTrialsFromString(nullptr);
  for (const char* yes : {"opus", "OPUS", "Opus"}) EXPECT_TRUE(IsOpusCodec(yes));
  for (const char* no : {"opu", "opus2", "", "PCMU"}) EXPECT_FALSE(IsOpusCodec(no));
  EXPECT_EQ("a=zelkversion:0.0", MakeVersionLine(false));
  EXPECT_EQ("a=zelkfecredundancy:1", MakeFecRedundancyLine(true));
  EXPECT_EQ("a=zelkvideonego: 0", MakeVideoNegoLine(false));
  EXPECT_EQ("a=adaption:0", MakeAdaptionLine(false));
}

}  // namespace
}  // namespace zelk
