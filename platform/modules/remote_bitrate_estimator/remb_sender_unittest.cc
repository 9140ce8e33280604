#include "modules/remote_bitrate_estimator/remb_sender.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"

namespace webrtc {
namespace {

struct RembStep {
  int64_t at_ms;
  uint32_t bitrate_bps;
  std::vector<uint32_t> ssrcs;
  bool sent;
};

TEST(RembSenderTest, DecisionTable) {
  const RembStep steps[] = {
      {0, 500000, {1}, true},       // first
      {100, 600000, {1}, false},    // up: wait for the interval
      {200, 490000, {1}, false},    // down by 2 %: wait
      {300, 480000, {1}, true},     // down by 4 %: at once
      {400, 480000, {1, 2}, true},  // new stream
      {1300, 480000, {1, 2}, false},
      {1400, 480000, {1, 2}, true},  // interval passed
  };
  RembSender sender(0xABC);
  for (const RembStep& s : steps) {
    std::optional<rtcp::Remb> remb = sender.OnEstimate(s.ssrcs, s.bitrate_bps, s.at_ms);
    EXPECT_EQ(remb.has_value(), s.sent) << "at " << s.at_ms;
    if (!remb)
      continue;
    // The packet parses back to what was decided.
    std::vector<uint8_t> wire = remb->Build();
    rtcp::CommonHeader header;
    rtcp::Remb parsed;
    ASSERT_TRUE(header.Parse(wire.data(), wire.size()));
    ASSERT_TRUE(parsed.Parse(header));
    EXPECT_EQ(parsed.sender_ssrc(), 0xABCu);
    EXPECT_EQ(parsed.ssrcs(), s.ssrcs);
    // The mantissa has 18 bits: allow its rounding.
    EXPECT_NEAR(static_cast<double>(parsed.bitrate_bps()), s.bitrate_bps, s.bitrate_bps / 1e4);
  }
}

TEST(RembSenderTest, MaxDesiredBitrateCaps) {
  RembSender sender(1);
  sender.SetMaxDesiredBitrate(300000);
  std::optional<rtcp::Remb> remb = sender.OnEstimate({7}, 900000, 0);
  ASSERT_TRUE(remb);
  EXPECT_LE(remb->bitrate_bps(), 300000u);
}

}  // namespace
}  // namespace webrtc
