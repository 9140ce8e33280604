/*
 * Checks both ways of filling send encodings against worked layer lists. A table drives the
 * building of new encodings through normal, empty, oversized and zero-width configs, and two
 * further tests cover the in-place update. Each test makes its config through the same helper and
 * compares the resulting fields, with the scale treated as optional.
 */
#include "sdk/zcore_webrtc/mrl_simulcast_encodings.h"

#include <gtest/gtest.h>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

// The default fps of 15 is also what the table test expects in every encoding, so the two must
// change together.
rtc::scoped_refptr<MrlMediaConfig> Config(std::vector<MrlVideoInfo> layers, int simulcast,
                                          int fps = 15) {
  rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
  config->layers = std::move(layers);
  config->simulcast = simulcast;
  config->fps = fps;
  return config;
}

// One expected encoding. The bitrate is in bits per second, a thousand times the figure in the
// layer list.
struct Expected {
  const char* rid;
  int raw_width;
  int raw_height;
  double scale;  // 0: unset
  int max_bitrate_bps;
};

struct Case {
  const char* name;
  std::vector<MrlVideoInfo> layers;
  int simulcast;
  std::vector<Expected> expected;
};

TEST(MrlSimulcastEncodingsTest, UnifiedPlanEncodingsTable) {
  const Case cases[] = {
      {"two layers", {{320, 180, 200}, {1280, 720, 1200}}, 2,
       {{"r0", 320, 180, 4.0, 200000}, {"r1", 1280, 720, 0, 1200000}}},
      {"one layer", {{640, 360, 500}}, 1, {{"r0", 640, 360, 0, 500000}}},
      {"no layers", {}, 1, {}},
      // More layers than rid names: the third is cut.
      {"three layers", {{320, 180, 200}, {640, 360, 500}, {1280, 720, 1200}}, 3,
       {{"r0", 320, 180, 2.0, 200000}, {"r1", 640, 360, 0, 500000}}},
      // A count beyond the list is cut to the list.
      {"count too big", {{320, 180, 200}, {1280, 720, 1200}}, 5,
       {{"r0", 320, 180, 4.0, 200000}, {"r1", 1280, 720, 0, 1200000}}},
      // A count of one scales the lower layer against itself.
      {"count one", {{320, 180, 200}, {1280, 720, 1200}}, 1,
       {{"r0", 320, 180, 1.0, 200000}, {"r1", 1280, 720, 0, 1200000}}},
      {"count zero", {{320, 180, 200}, {1280, 720, 1200}}, 0,
       {{"r0", 320, 180, 1.0, 200000}, {"r1", 1280, 720, 0, 1200000}}},
      // A width of 0 never divides: no scale.
      {"zero width", {{0, 180, 200}, {1280, 720, 1200}}, 2,
       {{"r0", 0, 180, 0, 200000}, {"r1", 1280, 720, 0, 1200000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The raw count from the table goes in unchecked, so rows with 0 or 5 exercise the clamping in
    // UsableLayers.
    auto config = Config(c.layers, c.simulcast);
    std::string text;
    auto encodings = BuildSimulcastEncodings(*config, &text);
    // A size mismatch must stop the test here, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(encodings.size(), c.expected.size());
    for (size_t i = 0; i < encodings.size(); ++i) {
      const auto& e = encodings[i];
      EXPECT_EQ(e.rid, c.expected[i].rid);
      EXPECT_EQ(e.max_framerate, 15.0);
      EXPECT_EQ(e.num_temporal_layers, 1);
      EXPECT_EQ(e.raw_width, c.expected[i].raw_width);
      EXPECT_EQ(e.raw_height, c.expected[i].raw_height);
      EXPECT_EQ(e.max_bitrate_bps, c.expected[i].max_bitrate_bps);
      // Zero can stand for unset because a computed scale divides two positive widths and is never
      // 0.
      if (c.expected[i].scale == 0) {
        EXPECT_FALSE(e.scale_resolution_down_by.has_value());
      } else {
        // This has to be an assertion that stops the test, as the next line reads the optional.
        ASSERT_TRUE(e.scale_resolution_down_by.has_value());
        EXPECT_DOUBLE_EQ(*e.scale_resolution_down_by, c.expected[i].scale);
      }
    }
    if (!encodings.empty()) {
      EXPECT_NE(text.find("ve[0].max_b_bps = "), std::string::npos);
    }
  }
}

TEST(MrlSimulcastEncodingsTest, PlanBUpdateWritesOnlyExistingEncodings) {
  auto config = Config({{320, 180, 200}, {1280, 720, 1200}}, 2, 24);
  std::vector<webrtc::RtpEncodingParameters> encodings(1);
  // The ssrc is a field the update does not write, so finding it unchanged shows that the encoding
  // was edited and not replaced.
  encodings[0].ssrc = 1234;
  std::string text;
  UpdateSenderEncodings(*config, &encodings, &text);
  ASSERT_EQ(encodings.size(), 1u);
  EXPECT_EQ(encodings[0].ssrc, 1234u);
  EXPECT_EQ(encodings[0].max_framerate, 24.0);
  EXPECT_EQ(encodings[0].raw_width, 320);
  EXPECT_EQ(encodings[0].max_bitrate_bps, 200000);
  // The number of layers, not of encodings, decides which layer is last. Layer 0 of two is
  // therefore scaled, 1280 / 320 = 4.0, even though only one encoding exists.
  EXPECT_DOUBLE_EQ(*encodings[0].scale_resolution_down_by, 4.0);
  EXPECT_NE(text.find("encodings[0].max_bps = 200000"), std::string::npos);
}

TEST(MrlSimulcastEncodingsTest, PlanBUpdateScalesEachLayerAgainstItself) {
  // Without rids the third layer is kept, so the top width is 1280 and not 640 as in the
  // three-layer row of the table.
  auto config = Config({{320, 180, 200}, {640, 360, 500}, {1280, 720, 1200}}, 3);
  std::vector<webrtc::RtpEncodingParameters> encodings(3);
  UpdateSenderEncodings(*config, &encodings, nullptr);
  EXPECT_DOUBLE_EQ(*encodings[0].scale_resolution_down_by, 4.0);
  EXPECT_DOUBLE_EQ(*encodings[1].scale_resolution_down_by, 2.0);
  EXPECT_FALSE(encodings[2].scale_resolution_down_by.has_value());
}

}  // namespace
}  // namespace zelk
