#include "net/base/string_stream.h"

#include <string>

#include "gtest/gtest.h"

namespace zelk {
namespace {

TEST(StringStreamTest, ReadOnlyRefusesWritesAndReserve) {
  const std::string body = "body";
  StringStream stream(body);
  int error = 0;
  size_t written = 7;
  EXPECT_EQ(stream.Write("x", 1, &written, &error), rtc::SR_ERROR);
  EXPECT_EQ(error, -1);
  EXPECT_FALSE(stream.ReserveSize(100));
  EXPECT_EQ(body, "body");
}

TEST(StringStreamTest, ReadsThenEndOfStream) {
  const std::string body = "abcdef";
  StringStream stream(body);
  char buffer[4];
  size_t read = 0;
  ASSERT_EQ(stream.Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(std::string(buffer, read), "abcd");
  size_t available = 0;
  ASSERT_TRUE(stream.GetAvailable(&available));
  EXPECT_EQ(available, 2u);
  ASSERT_EQ(stream.Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(std::string(buffer, read), "ef");
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer), &read, nullptr), rtc::SR_EOS);
  EXPECT_FALSE(stream.SetPosition(7));
  EXPECT_TRUE(stream.SetPosition(6));
}

TEST(StringStreamTest, WritableAppends) {
  std::string target = "a";
  StringStream stream(&target);
  size_t written = 0;
  ASSERT_EQ(stream.Write("bc", 2, &written, nullptr), rtc::SR_SUCCESS);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(target, "abc");
  EXPECT_TRUE(stream.ReserveSize(64));
  size_t size = 0;
  ASSERT_TRUE(stream.GetSize(&size));
  EXPECT_EQ(size, 3u);
}

}  // namespace
}  // namespace zelk
