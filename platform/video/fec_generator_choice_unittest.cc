/*
 * Runs MaybeCreateFecGenerator over a table of RTP configs and checks which kind of generator
 * comes back, if any. A row of kCases becomes one run of the test body, which copies the row into
 * a Config::Rtp, asks for a generator for the row's media SSRC and compares the result with the
 * wanted columns.
 */
#include "video/fec_generator_choice.h"

#include <string>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 1000;
constexpr uint32_t kOtherMediaSsrc = 1001;
constexpr uint32_t kFecSsrc = 2000;

struct ChoiceCase {
  const char* name;
  int fec_kind;
  int fec_pt;
  uint32_t fec_ssrc;
  bool protects_media;
  int red_pt;
  int ulpfec_pt;
  uint32_t media_ssrc;
  // -1: no generator.
  int want_type;
  bool want_own_ssrc;
};

class FecChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FecChoiceTest, MakesTheConfiguredKind) {
  const ChoiceCase& c = GetParam();
  VideoSendStream::Config::Rtp rtp;
  rtp.ssrcs = {kMediaSsrc, kOtherMediaSsrc};
  rtp.mid = "1";
  rtp.fec_kind = c.fec_kind;
  rtp.flexfec.payload_type = c.fec_pt;
  rtp.flexfec.ssrc = c.fec_ssrc;
  // Lists just the first of the two media SSRCs, so that the second can stand for an unprotected
  // layer.
  if (c.protects_media) rtp.flexfec.protected_media_ssrcs = {kMediaSsrc};
  rtp.ulpfec.red_payload_type = c.red_pt;
  rtp.ulpfec.ulpfec_payload_type = c.ulpfec_pt;

  std::unique_ptr<VideoFecGenerator> generator = MaybeCreateFecGenerator(rtp, c.media_ssrc, "");
  if (c.want_type < 0) {
    EXPECT_EQ(generator, nullptr);
    return;
  }
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(static_cast<int>(generator->GetFecType()), c.want_type);
  EXPECT_EQ(generator->FecSsrc().has_value(), c.want_own_ssrc);
  if (c.want_own_ssrc) {
    EXPECT_EQ(*generator->FecSsrc(), kFecSsrc);
  }
}

// Kept as int so that one column can hold both these values and the -1 for no generator.
constexpr int kFlex = static_cast<int>(VideoFecGenerator::FecType::kFlexFec);
constexpr int kUlp = static_cast<int>(VideoFecGenerator::FecType::kUlpFec);
constexpr int kCrs = static_cast<int>(VideoFecGenerator::FecType::kCrsFec);

// Most rows set up FlexFEC and RED/ULPFEC together to show which wins. Payload type -1, or SSRC 0
// with no protected stream, falls to ULPFEC, while an unprotected layer gets nothing although 116
// and 117 are set.
const ChoiceCase kCases[] = {
    {"CrsKind", 3, 49, kFecSsrc, true, 116, 117, kMediaSsrc, kCrs, true},
    {"FlexKind", 2, 49, kFecSsrc, true, 116, 117, kMediaSsrc, kFlex, true},
    {"NoKindWithFlexConfigIsFlex", 0, 49, kFecSsrc, true, -1, -1, kMediaSsrc, kFlex, true},
    {"CrsKindWithoutFecSsrcFallsToUlpfec", 3, 49, 0, false, 116, 117, kMediaSsrc, kUlp, false},
    {"FlexWithoutPayloadTypeFallsToUlpfec", 2, -1, kFecSsrc, true, 116, 117, kMediaSsrc, kUlp,
     false},
    {"UlpfecOnly", 0, -1, 0, false, 116, 117, kMediaSsrc, kUlp, false},
    {"RedWithoutUlpfecIsNone", 0, -1, 0, false, 116, -1, kMediaSsrc, -1, false},
    {"NothingConfigured", 0, -1, 0, false, -1, -1, kMediaSsrc, -1, false},
    {"UnprotectedLayerGetsNone", 3, 49, kFecSsrc, true, 116, 117, kOtherMediaSsrc, -1, false},
    {"OutOfRangePayloadType", 2, 200, kFecSsrc, true, -1, -1, kMediaSsrc, -1, false},
};

// gtest builds test names from these strings, so row names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, FecChoiceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
