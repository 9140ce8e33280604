#include "net/base/memory_stream.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace zelk {
namespace {

TEST(MemoryStreamTest, GrowsTo256OnFirstWriteThenDoubles) {
  MemoryStream stream;
  size_t written = 0;
  ASSERT_EQ(stream.Write("0123456789", 10, &written, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(stream.capacity(), 256u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.GetBuffer()) % 16, 0u);

  std::string rest(246, 'r');
  ASSERT_EQ(stream.Write(rest.data(), rest.size(), &written, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(stream.capacity(), 256u);
  ASSERT_EQ(stream.Write("abc", 3, &written, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(stream.capacity(), 512u);
  size_t size = 0;
  ASSERT_TRUE(stream.GetSize(&size));
  EXPECT_EQ(size, 259u);
  EXPECT_EQ(stream.ToString(), "0123456789" + rest + "abc");
}

TEST(MemoryStreamTest, PartialWriteAtTheCapacityEdgeIsCompletedByWriteAll) {
  MemoryStream stream;
  std::string first(250, 'a');
  size_t written = 0;
  ASSERT_EQ(stream.Write(first.data(), first.size(), &written, nullptr), rtc::SR_SUCCESS);
  // 6 bytes of room left: a 10-byte write takes 6.
  ASSERT_EQ(stream.Write("0123456789", 10, &written, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(written, 6u);
  ASSERT_EQ(stream.WriteAll("6789", 4, &written, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(stream.ToString(), first + "0123456789");
}

TEST(MemoryStreamTest, ReadsFromThePositionUntilEndOfStream) {
  MemoryStream stream("hello world");
  char buffer[5];
  size_t read = 0;
  ASSERT_EQ(stream.Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(std::string(buffer, read), "hello");
  size_t available = 0;
  ASSERT_TRUE(stream.GetAvailable(&available));
  EXPECT_EQ(available, 6u);
  ASSERT_TRUE(stream.SetPosition(6));
  ASSERT_EQ(stream.Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(std::string(buffer, read), "world");
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_EOS);
}

TEST(MemoryStreamTest, SetPositionPastTheDataFails) {
  MemoryStream stream("abc");
  EXPECT_FALSE(stream.SetPosition(4));
  size_t position = 9;
  ASSERT_TRUE(stream.GetPosition(&position));
  EXPECT_EQ(position, 0u);
  EXPECT_TRUE(stream.SetPosition(3));
  EXPECT_EQ(stream.GetState(), rtc::SS_OPEN);
}

TEST(MemoryStreamTest, ReserveSizeKeepsTheData) {
  MemoryStream stream("abc");
  ASSERT_TRUE(stream.ReserveSize(1000));
  EXPECT_EQ(stream.capacity(), 1000u);
  EXPECT_TRUE(stream.ReserveSize(10));
  EXPECT_EQ(stream.capacity(), 1000u);
  EXPECT_EQ(stream.ToString(), "abc");
}

}  // namespace
}  // namespace zelk
