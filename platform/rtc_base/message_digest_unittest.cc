#include "rtc_base/message_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "rtc_base/base64.h"

namespace rtc {
namespace {

struct DigestCase {
  const char* alg;
  std::string input;
  const char* hex;
};

TEST(MessageDigestTest, KnownDigests) {
  const DigestCase cases[] = {
      {DIGEST_SHA_1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DIGEST_SHA_1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DIGEST_SHA_1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {DIGEST_SHA_256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const DigestCase& c : cases) {
    std::string out;
    ASSERT_TRUE(ComputeDigest(c.alg, c.input, &out));
    EXPECT_EQ(out.size(), DigestLength(c.alg));
    EXPECT_EQ(HexEncode(out), c.hex) << c.alg << " of " << c.input.size() << " bytes";
  }
}

TEST(MessageDigestTest, RefusesUnknownAlgorithmAndShortOutput) {
  std::string out = "kept";
  EXPECT_FALSE(ComputeDigest("md-unknown", "abc", &out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(DigestLength("md-unknown"), 0u);
  unsigned char small[19];
  EXPECT_EQ(ComputeDigest(DIGEST_SHA_1, "abc", 3, small, sizeof(small)), 0u);
}

TEST(MessageDigestTest, WebSocketAcceptValue) {
  // RFC 6455 section 1.3: key + GUID, SHA-1, Base64.
  std::string digest =
      ComputeSha1(std::string("dGhlIHNhbXBsZSBub25jZQ==") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  EXPECT_EQ(Base64::Encode(digest), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

}  // namespace
}  // namespace rtc
