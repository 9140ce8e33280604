#include "net/base/byte_buffer.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace zelk {
namespace {

TEST(ByteBufferTest, NetworkOrderIsBigEndianHostOrderIsAsStored) {
  ByteBuffer network;
  network.WriteUInt16(0x0102);
  ASSERT_EQ(network.Length(), 2u);
  EXPECT_EQ(std::string(network.Data(), 2), std::string("\x01\x02", 2));

  ByteBuffer host(nullptr, 0, ByteBuffer::ORDER_HOST);
  host.WriteUInt16(0x0102);
  EXPECT_EQ(std::string(host.Data(), 2), std::string("\x02\x01", 2));
}

TEST(ByteBufferTest, ValuesRoundTripInBothOrders) {
  for (ByteBuffer::ByteOrder order : {ByteBuffer::ORDER_NETWORK, ByteBuffer::ORDER_HOST}) {
    ByteBuffer buffer(nullptr, 4, order);
    buffer.WriteUInt8(0xAB);
    buffer.WriteUInt16(0xBEEF);
    buffer.WriteUInt32(0x01020304u);
    buffer.WriteUInt64(0x0102030405060708ull);
    buffer.WriteBytes("xyz", 3);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    std::string text;
    ASSERT_TRUE(buffer.ReadUInt8(&u8));
    ASSERT_TRUE(buffer.ReadUInt16(&u16));
    ASSERT_TRUE(buffer.ReadUInt32(&u32));
    ASSERT_TRUE(buffer.ReadUInt64(&u64));
    ASSERT_TRUE(buffer.ReadString(&text, 3));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(text, "xyz");
    EXPECT_EQ(buffer.Length(), 0u);
  }
}

TEST(ByteBufferTest, ShortReadsFailAndMoveNothing) {
  ByteBuffer buffer("1234567", 7);
  uint64_t u64 = 0;
  EXPECT_FALSE(buffer.ReadUInt64(&u64));
  EXPECT_EQ(buffer.Length(), 7u);
  char out[8];
  EXPECT_FALSE(buffer.ReadBytes(out, 8));
  std::string text;
  EXPECT_FALSE(buffer.ReadString(&text, 8));
  EXPECT_FALSE(buffer.Consume(8));
  EXPECT_EQ(buffer.Length(), 7u);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "1234567");

  ByteBuffer empty;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  EXPECT_FALSE(empty.ReadUInt8(&u8));
  EXPECT_FALSE(empty.ReadUInt16(&u16));
}

TEST(ByteBufferTest, WriteBeyondCapacityGrowsToReadablePlusNew) {
  ByteBuffer buffer("12345678", 8);
  ASSERT_EQ(buffer.Capacity(), 8u);
  buffer.WriteBytes("abcdefghij", 10);
  EXPECT_EQ(buffer.Capacity(), 18u);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "12345678abcdefghij");
}

TEST(ByteBufferTest, WriteCompactsInsteadOfGrowingWhenRoomIsBehindTheReadPosition) {
  ByteBuffer buffer(nullptr, 100);
  std::string filler(98, 'f');
  buffer.WriteBytes(filler.data(), filler.size());
  ASSERT_TRUE(buffer.Consume(95));
  ASSERT_EQ(buffer.Length(), 3u);
  buffer.WriteBytes("0123456789", 10);
  EXPECT_EQ(buffer.Capacity(), 100u);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "fff0123456789");
}

TEST(ByteBufferTest, ResizeKeepsAtMostTheReadableBytes) {
  ByteBuffer buffer("abcdef", 6);
  ASSERT_TRUE(buffer.Consume(2));
  buffer.Resize(2);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "cd");
  buffer.Resize(20);  // 20 > max(20, 6 * 3 / 2)
  EXPECT_EQ(buffer.Capacity(), 20u);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "cd");
}

TEST(ByteBufferTest, ReserveWriteBufferMovesTheWriteEnd) {
  ByteBuffer buffer;
  char* area = buffer.ReserveWriteBuffer(4);
  memcpy(area, "wxyz", 4);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Length()), "wxyz");
}

}  // namespace
}  // namespace zelk
