#include "rtc_base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace rtc {
namespace {

struct Vector {
  const char* plain;
  const char* encoded;
};

// RFC 4648 section 10.
constexpr Vector kVectors[] = {
    {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Base64::Encode(v.plain), v.encoded);
    std::string out = "junk";
    ASSERT_TRUE(Base64::Decode(v.encoded, &out)) << v.encoded;
    EXPECT_EQ(out, v.plain);
  }
}

TEST(Base64Test, BinaryRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string encoded;
  Base64::EncodeFromArray(all.data(), all.size(), &encoded);
  std::string back;
  ASSERT_TRUE(Base64::Decode(encoded, &back));
  EXPECT_EQ(back, all);
}

TEST(Base64Test, LargeInputCrossesChunks) {
  std::string big(3 * 1000 * 1000 + 1, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i);
  std::string back;
  ASSERT_TRUE(Base64::Decode(Base64::Encode(big), &back));
  EXPECT_EQ(back, big);
}

TEST(Base64Test, RefusesMalformedTextWithoutTouchingOutput) {
  for (const char* bad : {"Zg=", "Zg", "Z===", "====", "Zm9v\nYg==", " Zm9v", "Zm9v!A==",
                          "Zg==Zg==", "Zm=v", "Zm9vYmFy="}) {
    std::string out = "kept";
    EXPECT_FALSE(Base64::Decode(bad, &out)) << bad;
    EXPECT_EQ(out, "kept");
  }
}

TEST(Base64Test, WebSocketAcceptKeyExample) {
  // The sample nonce of RFC 6455 section 1.3 is this Base64 text.
  std::string nonce;
  ASSERT_TRUE(Base64::Decode("dGhlIHNhbXBsZSBub25jZQ==", &nonce));
  EXPECT_EQ(nonce, "the sample nonce");
}

}  // namespace
}  // namespace rtc
