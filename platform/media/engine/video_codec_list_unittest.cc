#include "media/engine/video_codec_list.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace cricket {
namespace {

class FakeTrials : public webrtc::WebRtcKeyValueConfig {
 public:
  explicit FakeTrials(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::string Lookup(const std::string& key) const override {
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

std::vector<std::string> Names(const std::vector<Codec>& codecs) {
  std::vector<std::string> out;
  for (const Codec& c : codecs) out.push_back(c.name);
  return out;
}

const Codec* Find(const std::vector<Codec>& codecs, const std::string& name) {
  for (const Codec& c : codecs)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<webrtc::SdpVideoFormat> TwoFormats() {
  return {webrtc::SdpVideoFormat("VP8"),
          webrtc::SdpVideoFormat("H264", {{"packetization-mode", "1"},
                                          {"profile-level-id", "42e01f"}})};
}

struct ListCase {
  const char* name;
  std::map<std::string, std::string> trials;
  std::vector<std::string> want;
};

class CodecListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(CodecListTest, OrderAndPayloadTypes) {
  const ListCase& c = GetParam();
  FakeTrials trials(c.trials);
  std::vector<Codec> codecs = GetPayloadTypesAndDefaultCodecs(TwoFormats(), &trials);
  EXPECT_EQ(Names(codecs), c.want);
  for (const Codec& codec : codecs) {
    const VideoCodecKind kind = GetCodecType(codec);
    if (kind == kVideoCodecFlexfec || kind == kVideoCodecCrsfec) {
      EXPECT_GE(codec.id, 35) << codec.name;
      EXPECT_LE(codec.id, 63) << codec.name;
    } else {
      EXPECT_GE(codec.id, 96) << codec.name;
      EXPECT_LE(codec.id, 127) << codec.name;
    }
    if (kind == kVideoCodecRtx) {
      std::string apt;
      ASSERT_TRUE(codec.GetParam("apt", &apt));
      const int associated = std::stoi(apt);
      bool found = false;
      for (const Codec& other : codecs) {
        if (other.id != associated) continue;
        found = true;
        EXPECT_TRUE(GetCodecType(other) == kVideoCodecMedia || GetCodecType(other) == kVideoCodecRed);
      }
      EXPECT_TRUE(found);
    }
  }
  if (const Codec* flexfec = Find(codecs, "flexfec-03")) {
    std::string window;
    EXPECT_TRUE(flexfec->GetParam("repair-window", &window));
    EXPECT_EQ(window, "10000000");
  }
  if (const Codec* crs = Find(codecs, "crsfec")) {
    EXPECT_FALSE(crs->has_fmtp);
  }
}

const ListCase kListCases[] = {
    {"Defaults",
     {},
     {"VP8", "rtx", "H264", "rtx", "red", "rtx", "ulpfec", "flexfec-03"}},
    {"FlexfecNotAdvertised",
     {{"WebRTC-FlexFEC-03-Advertised", "Disabled"}},
     {"VP8", "rtx", "H264", "rtx", "red", "rtx", "ulpfec"}},
    {"FecVersion2",
     {{"Zelk-FECVersion", "Enabled,version:2.0"}},
     {"VP8", "rtx", "H264", "rtx", "red", "rtx", "ulpfec", "flexfec-03", "crsfec"}},
    {"FecVersion1",
     {{"Zelk-FECVersion", "Enabled,version:1.0"}},
     {"VP8", "rtx", "H264", "rtx", "red", "rtx", "ulpfec", "flexfec-03"}},
    {"VersionWithoutKey", {{"Zelk-FECVersion", "2.0"}},
     {"VP8", "rtx", "H264", "rtx", "red", "rtx", "ulpfec", "flexfec-03"}},
    {"Version2WithoutFlexfec",
     {{"Zelk-FECVersion", "version:2.0"}, {"WebRTC-FlexFEC-03-Advertised", "Disabled"}},
     {"VP8", "rtx", "H264", "rtx", "red", "rtx", "ulpfec", "crsfec"}},
};

INSTANTIATE_TEST_SUITE_P(Table, CodecListTest, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CodecListTest, RunsOutOfPayloadTypes) {
  // 40 media formats need 80 types with their RTX: 32 upper, 29 lower.
  std::vector<webrtc::SdpVideoFormat> formats;
  for (int i = 0; i < 40; ++i) formats.emplace_back("X" + std::to_string(i));
  FakeTrials trials(std::map<std::string, std::string>{{"Zelk-FECVersion", "version:2.0"}});
  std::vector<Codec> codecs = GetPayloadTypesAndDefaultCodecs(formats, &trials);
  EXPECT_EQ(codecs.size(), 32u + 29u);
  std::set<int> ids;
  for (const Codec& c : codecs) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
  EXPECT_EQ(Find(codecs, "crsfec"), nullptr);
}

TEST(CodecTypeTest, Names) {
  struct Case {
    const char* name;
    VideoCodecKind kind;
  };
  const Case kCases[] = {{"red", kVideoCodecRed},       {"ULPFEC", kVideoCodecUlpfec},
                         {"FlexFEC-03", kVideoCodecFlexfec}, {"rtx", kVideoCodecRtx},
                         {"CrsFec", kVideoCodecCrsfec}, {"VP8", kVideoCodecMedia},
                         {"H264", kVideoCodecMedia},    {"", kVideoCodecMedia}};
  for (const Case& c : kCases) {
    Codec codec;
    codec.name = c.name;
    EXPECT_EQ(GetCodecType(codec), c.kind) << c.name;
  }
}

Codec C(int id, const std::string& name, const std::string& fmtp = "") {
  Codec c;
  c.id = id;
  c.name = name;
  c.clockrate = 90000;
  if (!fmtp.empty()) {
    c.fmtp = fmtp;
    c.has_fmtp = true;
  }
  return c;
}

struct MapCase {
  const char* name;
  std::vector<Codec> codecs;
  bool ok;
  int fec_kind;
  int flexfec_pt;
  int red_pt;
  int ulpfec_pt;
  int first_rtx_pt;
};

class MapCodecsTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapCodecsTest, Maps) {
  const MapCase& c = GetParam();
  auto mapped = MapCodecs(c.codecs);
  ASSERT_EQ(mapped.has_value(), c.ok);
  if (!c.ok) return;
  ASSERT_FALSE(mapped->empty());
  for (const VideoCodecSettings& s : *mapped) {
    EXPECT_EQ(GetCodecType(s.codec), kVideoCodecMedia);
    EXPECT_EQ(s.fec_kind, c.fec_kind);
    EXPECT_EQ(s.flexfec_payload_type, c.flexfec_pt);
    EXPECT_EQ(s.red_payload_type, c.red_pt);
    EXPECT_EQ(s.ulpfec_payload_type, c.ulpfec_pt);
  }
  EXPECT_EQ((*mapped)[0].rtx_payload_type, c.first_rtx_pt);
}

const MapCase kMapCases[] = {
    {"MediaOnly", {C(96, "VP8")}, true, kFecKindNone, -1, -1, -1, -1},
    {"WithRtx", {C(96, "VP8"), C(97, "rtx", "apt=96")}, true, kFecKindNone, -1, -1, -1, 97},
    {"RedUlpfec", {C(96, "VP8"), C(100, "red"), C(101, "ulpfec")}, true, kFecKindUlpfec, -1, 100,
     101, -1},
    {"UlpfecThenRed", {C(96, "VP8"), C(101, "ulpfec"), C(100, "red")}, true, kFecKindRed, -1, 100,
     101, -1},
    {"Flexfec", {C(96, "VP8"), C(100, "red"), C(101, "ulpfec"), C(40, "flexfec-03")}, true,
     kFecKindFlexfec, 40, 100, 101, -1},
    {"Crsfec", {C(96, "VP8"), C(41, "crsfec")}, true, kFecKindCrsfec, 41, -1, -1, -1},
    {"CrsfecBeforeFlexfecKeepsFirst", {C(96, "VP8"), C(41, "crsfec"), C(40, "flexfec-03")}, true,
     kFecKindCrsfec, 41, -1, -1, -1},
    {"FlexfecBeforeCrsfecKeepsFirst", {C(96, "VP8"), C(40, "flexfec-03"), C(41, "crsfec")}, true,
     kFecKindFlexfec, 40, -1, -1, -1},
    {"SecondRedIgnored", {C(96, "VP8"), C(100, "red"), C(101, "ulpfec"), C(102, "red")}, true,
     kFecKindUlpfec, -1, 100, 101, -1},
    {"NoMediaCodec", {C(100, "red"), C(101, "ulpfec")}, false, 0, 0, 0, 0, 0},
    {"DuplicatePayloadType", {C(96, "VP8"), C(96, "H264")}, false, 0, 0, 0, 0, 0},
    {"PayloadTypeTooLarge", {C(128, "VP8")}, false, 0, 0, 0, 0, 0},
    {"RtxWithoutApt", {C(96, "VP8"), C(97, "rtx")}, false, 0, 0, 0, 0, 0},
    {"RtxAptUnknown", {C(96, "VP8"), C(97, "rtx", "apt=98")}, false, 0, 0, 0, 0, 0},
    {"RtxAptGarbage", {C(96, "VP8"), C(97, "rtx", "apt=9x")}, false, 0, 0, 0, 0, 0},
    {"RtxAptHuge", {C(96, "VP8"), C(97, "rtx", "apt=99999999999999999999")}, false, 0, 0, 0, 0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Table, MapCodecsTest, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SelectSendVideoCodecsTest, MatchesAndCarriesOnlyScalabilityMode) {
  std::vector<VideoCodecSettings> remote(3);
  remote[0].codec = C(100, "h264", "profile-level-id=640c1f;packetization-mode=1");
  remote[1].codec = C(96, "VP8");
  remote[2].codec = C(101, "H264", "profile-level-id=42e01f;packetization-mode=0");
  const std::vector<webrtc::SdpVideoFormat> local = {
      webrtc::SdpVideoFormat("H264", {{"profile-level-id", "42e01f"},
                                      {"packetization-mode", "1"},
                                      {"scalability-mode", "L1T3"},
                                      {"level-asymmetry-allowed", "1"}}),
      webrtc::SdpVideoFormat("VP8")};

  // By name: the first H.264 takes the only local H.264 format.
  std::vector<VideoCodecSettings> by_name = SelectSendVideoCodecs(remote, local, true);
  ASSERT_EQ(by_name.size(), 2u);
  EXPECT_EQ(by_name[0].codec.id, 100);
  std::string mode;
  EXPECT_TRUE(by_name[0].codec.GetParam("scalability-mode", &mode));
  EXPECT_EQ(mode, "L1T3");
  EXPECT_FALSE(by_name[0].codec.GetParam("level-asymmetry-allowed", nullptr));
  EXPECT_EQ(by_name[1].codec.id, 96);

  // By the same-codec rule the high profile does not match; mode 0 does not either.
  std::vector<VideoCodecSettings> strict = SelectSendVideoCodecs(remote, local, false);
  ASSERT_EQ(strict.size(), 1u);
  EXPECT_EQ(strict[0].codec.id, 96);
}

TEST(SelectSendVideoCodecsTest, RemoteScalabilityModeWins) {
  std::vector<VideoCodecSettings> remote(1);
  remote[0].codec = C(96, "VP8", "scalability-mode=L1T2");
  const std::vector<webrtc::SdpVideoFormat> local = {
      webrtc::SdpVideoFormat("VP8", {{"scalability-mode", "L1T3"}})};
  std::vector<VideoCodecSettings> out = SelectSendVideoCodecs(remote, local, false);
  ASSERT_EQ(out.size(), 1u);
  std::string mode;
  ASSERT_TRUE(out[0].codec.GetParam("scalability-mode", &mode));
  EXPECT_EQ(mode, "L1T2");
}

}  // namespace
}  // namespace cricket
