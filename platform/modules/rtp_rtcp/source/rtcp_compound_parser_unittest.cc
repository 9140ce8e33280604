#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"

#include <memory>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compound() {
  rtcp::CompoundPacket compound;
  auto rr = std::make_unique<rtcp::ReceiverReport>();
  rr->SetSenderSsrc(1);
  rtcp::ReportBlock block;
  block.SetMediaSsrc(2);
  rr->AddReportBlock(block);
  compound.Append(std::move(rr));
  auto sdes = std::make_unique<rtcp::Sdes>();
  sdes->AddCName(1, "cname");
  compound.Append(std::move(sdes));
  auto nack = std::make_unique<rtcp::Nack>();
  nack->SetSenderSsrc(1);
  nack->SetMediaSsrc(2);
  nack->SetPacketIds({5, 6});
  compound.Append(std::move(nack));
  auto pli = std::make_unique<rtcp::Pli>();
  pli->SetMediaSsrc(2);
  compound.Append(std::move(pli));
  auto remb = std::make_unique<rtcp::Remb>();
  remb->SetBitrateBps(300000);
  compound.Append(std::move(remb));
  return compound.Build();
}

TEST(RtcpCompoundParserTest, SplitsEveryKind) {
  Bytes bytes = Compound();
  // An APP packet (PT 204) we do not read.
  const Bytes app = {0x80, 0xCC, 0x00, 0x02, 0, 0, 0, 1, 'n', 'a', 'm', 'e'};
  bytes.insert(bytes.end(), app.begin(), app.end());
  RtcpParseResult result;
  ASSERT_TRUE(ParseRtcpCompound(bytes.data(), bytes.size(), &result));
  ASSERT_EQ(result.receiver_reports.size(), 1u);
  EXPECT_EQ(result.receiver_reports[0].report_blocks()[0].source_ssrc(), 2u);
  ASSERT_EQ(result.sdes.size(), 1u);
  EXPECT_EQ(result.sdes[0].chunks()[0].cname, "cname");
  ASSERT_EQ(result.nacks.size(), 1u);
  EXPECT_EQ(result.nacks[0].packet_ids(), (std::vector<uint16_t>{5, 6}));
  EXPECT_EQ(result.plis.size(), 1u);
  ASSERT_EQ(result.rembs.size(), 1u);
  EXPECT_EQ(result.rembs[0].bitrate_bps(), 300000u);
  EXPECT_EQ(result.unknown_packets, 1u);
  EXPECT_EQ(result.malformed_packets, 0u);
  EXPECT_EQ(result.parsed_packets(), 5u);
}

TEST(RtcpCompoundParserTest, BadBodyDropsOnlyThatPart) {
  Bytes bytes = Compound();
  // A NACK whose header is fine but which has no items.
  const Bytes empty_nack = {0x81, 0xCD, 0x00, 0x02, 0, 0, 0, 1, 0, 0, 0, 2};
  bytes.insert(bytes.begin(), empty_nack.begin(), empty_nack.end());
  RtcpParseResult result;
  ASSERT_TRUE(ParseRtcpCompound(bytes.data(), bytes.size(), &result));
  EXPECT_EQ(result.malformed_packets, 1u);
  EXPECT_EQ(result.nacks.size(), 1u);
  EXPECT_EQ(result.parsed_packets(), 5u);
}

TEST(RtcpCompoundParserTest, BrokenFramingDropsTheDatagram) {
  const Bytes good = Compound();
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes length_past_end = good;
  length_past_end[3] += 1;  // the first packet claims one word too many... or the rest
  Bytes trailing = good;
  trailing.push_back(0x80);
  Bytes cut = Bytes(good.begin(), good.end() - 2);
  const Case cases[] = {{"empty", {}},
                        {"length_past_end", length_past_end},
                        {"trailing_byte", trailing},
                        {"cut", cut}};
  for (const Case& c : cases) {
    RtcpParseResult result;
    EXPECT_FALSE(ParseRtcpCompound(c.bytes.data(), c.bytes.size(), &result)) << c.name;
    EXPECT_EQ(result.parsed_packets(), 0u) << c.name;
    EXPECT_EQ(result.malformed_packets, 1u) << c.name;
  }
}

}  // namespace
}  // namespace webrtc
