#include "modules/rtp_rtcp/source/crs_fec_header_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/rtp_rtcp/source/crs_fec_header_writer.h"

namespace webrtc {
namespace {

TEST(CRsFecHeaderTest, WrittenHeaderReadsBack) {
  CRsFecHeaderWriter writer(kCRsFecMaxMediaPackets, kCRsFecMaxFecPackets,
                            kCRsFecMaxPacketOverhead);
  EXPECT_EQ(writer.MaxPacketOverhead(), 53u);
  const uint8_t mask[2] = {0xFF, 0xC0};
  CRsFecPacket packet;
  packet.data = rtc::CopyOnWriteBuffer(CRsFecHeaderWriter::FecHeaderSize(2) + 40);
  writer.FinalizeFecHeader(0xA1B2C3D4, 3, 65535, mask, 2, 1, 10, &packet);

  CRsFecReceivedFecPacket received;
  received.pkt = packet.data;
  CRsFecHeaderReader reader(kCRsFecMaxMediaPackets, kCRsFecMaxFecPackets);
  ASSERT_TRUE(reader.ReadFecHeader(&received));
  EXPECT_EQ(received.header.protected_ssrc, 0xA1B2C3D4u);
  EXPECT_EQ(received.header.fec_count, 3);
  EXPECT_EQ(received.header.block_index, 11);
  EXPECT_EQ(received.header.base_seq_num, 65535);
  EXPECT_EQ(received.header.mask_offset, 9u);
  EXPECT_EQ(received.header.mask_size, 2u);
  EXPECT_EQ(received.header.header_size, 11u);
  EXPECT_EQ(received.header.protection_length, 40u);
  EXPECT_EQ(packet.data.cdata()[9], 0xFF);
  EXPECT_EQ(packet.data.cdata()[10], 0xC0);
}

TEST(CRsFecHeaderTest, WriterLeavesTooSmallPacketAlone) {
  CRsFecHeaderWriter writer(kCRsFecMaxMediaPackets, kCRsFecMaxFecPackets,
                            kCRsFecMaxPacketOverhead);
  const uint8_t mask[1] = {0x80};
  CRsFecPacket packet;
  packet.data = rtc::CopyOnWriteBuffer(9);
  writer.FinalizeFecHeader(1, 1, 1, mask, 1, 0, 1, &packet);
  EXPECT_EQ(packet.data, rtc::CopyOnWriteBuffer(9));
}

TEST(CRsFecHeaderTest, ReaderRefusesTruncatedPayloads) {
  CRsFecHeaderReader reader(kCRsFecMaxMediaPackets, kCRsFecMaxFecPackets);
  struct Case {
    size_t size;
    bool parsed;
  } cases[] = {{0, false}, {9, false}, {21, false}, {22, true}, {1600, true}};
  for (const auto& c : cases) {
    CRsFecReceivedFecPacket received;
    std::string bytes(c.size, '\x01');
    received.pkt = rtc::CopyOnWriteBuffer(bytes);
    EXPECT_EQ(reader.ReadFecHeader(&received), c.parsed) << c.size;
  }
  // A mask longer than the payload leaves no protection length.
  CRsFecReceivedFecPacket received;
  std::string bytes(30, '\0');
  bytes[8] = static_cast<char>(200);
  received.pkt = rtc::CopyOnWriteBuffer(bytes);
  ASSERT_TRUE(reader.ReadFecHeader(&received));
  EXPECT_EQ(received.header.header_size, 209u);
  EXPECT_EQ(received.header.protection_length, 0u);
}

}  // namespace
}  // namespace webrtc
