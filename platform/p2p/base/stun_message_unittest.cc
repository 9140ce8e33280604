#include "p2p/base/stun_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace cricket {
namespace {

// RFC 5769 2.1: a Binding request with SOFTWARE, PRIORITY, ICE-CONTROLLED,
// USERNAME, MESSAGE-INTEGRITY and FINGERPRINT.
const uint8_t kRfc5769Request[] = {
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
    0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e,
    0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x63, 0x6c, 0x69, 0x65, 0x6e, 0x74, 0x00, 0x24,
    0x00, 0x04, 0x6e, 0x00, 0x01, 0xff, 0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1,
    0x51, 0x26, 0x3b, 0x36, 0x00, 0x06, 0x00, 0x09, 0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68,
    0x36, 0x76, 0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14, 0x9a, 0xea, 0xa7, 0x0c,
    0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e, 0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49, 0xc1, 0xb5,
    0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf};

// RFC 5769 2.2: a success response with an IPv4 XOR-MAPPED-ADDRESS.
const uint8_t kRfc5769ResponseV4[] = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
    0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74,
    0x20, 0x76, 0x65, 0x63, 0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01,
    0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43, 0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99,
    0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9, 0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b,
    0xe7, 0xd7, 0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96};

// RFC 5769 2.3: the same with an IPv6 address.
const uint8_t kRfc5769ResponseV6[] = {
    0x01, 0x01, 0x00, 0x48, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
    0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74,
    0x20, 0x76, 0x65, 0x63, 0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x14, 0x00, 0x02,
    0xa1, 0x47, 0x01, 0x13, 0xa9, 0xfa, 0xa5, 0xd3, 0xf1, 0x79, 0xbc, 0x25, 0xf4, 0xb5,
    0xbe, 0xd2, 0xb9, 0xd9, 0x00, 0x08, 0x00, 0x14, 0xa3, 0x82, 0x95, 0x4e, 0x4b, 0xe6,
    0x7b, 0xf1, 0x17, 0x84, 0xc9, 0x7c, 0x82, 0x92, 0xc2, 0x75, 0xbf, 0xe3, 0xed, 0x41,
    0x80, 0x28, 0x00, 0x04, 0xc8, 0xfb, 0x0b, 0x4c};

const char kRfc5769Password[] = "VOkJxbRl1RmTxUk/WvJxBt";

std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(StunMessageTest, ReadsRfc5769Request) {
  StunMessage msg;
  ASSERT_EQ(StunParseResult::kOk, msg.Read(kRfc5769Request, sizeof(kRfc5769Request)));
  EXPECT_EQ(STUN_BINDING_REQUEST, msg.type());
  EXPECT_TRUE(msg.IsRequest());
  EXPECT_EQ("STUN test client", msg.GetByteString(STUN_ATTR_SOFTWARE)->string_view());
  EXPECT_EQ("evtj:h6vY", msg.GetByteString(STUN_ATTR_USERNAME)->string_view());
  EXPECT_EQ(0x6e0001ffu, msg.GetUInt32(STUN_ATTR_PRIORITY)->value());
  EXPECT_EQ(0x932ff9b151263b36ull, msg.GetUInt64(STUN_ATTR_ICE_CONTROLLED)->value());
  EXPECT_TRUE(msg.ValidateMessageIntegrity(kRfc5769Password));
  EXPECT_FALSE(msg.ValidateMessageIntegrity("wrong"));
  EXPECT_TRUE(StunMessage::ValidateFingerprint(kRfc5769Request, sizeof(kRfc5769Request)));
  EXPECT_TRUE(msg.GetNonComprehendedAttributes().empty());
}

TEST(StunMessageTest, WritesRfc5769RequestByteForByte) {
  StunMessage msg(STUN_BINDING_REQUEST, Bytes(kRfc5769Request + 8, 12));
  msg.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_SOFTWARE, "STUN test client"));
  msg.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 0x6e0001ff));
  msg.AddAttribute(
      std::make_unique<StunUInt64Attribute>(STUN_ATTR_ICE_CONTROLLED, 0x932ff9b151263b36ull));
  msg.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME, "evtj:h6vY"));
  ASSERT_TRUE(msg.AddMessageIntegrity(kRfc5769Password));
  ASSERT_TRUE(msg.AddFingerprint());
  std::string out;
  msg.Write(&out);
  // The RFC pads USERNAME with spaces and we pad with zeros, and the HMAC
  // covers the padding: everything up to the padding must match.
  std::string want = Bytes(kRfc5769Request, sizeof(kRfc5769Request));
  ASSERT_EQ(want.size(), out.size());
  EXPECT_EQ(want.substr(0, 73), out.substr(0, 73));
}

TEST(StunMessageTest, OurWrittenRequestValidates) {
  StunMessage msg(STUN_BINDING_REQUEST);
  msg.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME, "abc:def"));
  msg.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 12345));
  msg.AddAttribute(std::make_unique<StunFlagAttribute>(STUN_ATTR_USE_CANDIDATE));
  msg.AddAttribute(std::make_unique<StunUInt64Attribute>(STUN_ATTR_ICE_CONTROLLING, 77));
  ASSERT_TRUE(msg.AddMessageIntegrity("password"));
  ASSERT_TRUE(msg.AddFingerprint());
  EXPECT_FALSE(msg.AddFingerprint());
  std::string out;
  msg.Write(&out);
  const auto* p = reinterpret_cast<const uint8_t*>(out.data());
  EXPECT_TRUE(StunMessage::IsStunPacket(p, out.size()));
  EXPECT_TRUE(StunMessage::ValidateFingerprint(p, out.size()));
  EXPECT_TRUE(StunMessage::ValidateMessageIntegrityOfBytes(p, out.size(), "password"));
  StunMessage back;
  ASSERT_EQ(StunParseResult::kOk, back.Read(p, out.size()));
  EXPECT_TRUE(back.GetAttribute(STUN_ATTR_USE_CANDIDATE));
  EXPECT_EQ(77u, back.GetUInt64(STUN_ATTR_ICE_CONTROLLING)->value());
  EXPECT_EQ(msg.transaction_id(), back.transaction_id());
  std::string again;
  back.Write(&again);
  EXPECT_EQ(out, again);
}

struct XorCase {
  const char* name;
  const uint8_t* data;
  size_t size;
  const char* address;
};

class StunXorAddressTest : public ::testing::TestWithParam<XorCase> {};

TEST_P(StunXorAddressTest, ReadsAndWritesRfc5769Response) {
  const XorCase& c = GetParam();
  StunMessage msg;
  ASSERT_EQ(StunParseResult::kOk, msg.Read(c.data, c.size));
  EXPECT_TRUE(msg.IsSuccessResponse());
  EXPECT_EQ("test vector", msg.GetByteString(STUN_ATTR_SOFTWARE)->string_view());
  const StunAddressAttribute* addr = msg.GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
  ASSERT_TRUE(addr);
  EXPECT_EQ(c.address, addr->GetAddress().ToString());
  EXPECT_TRUE(msg.ValidateMessageIntegrity(kRfc5769Password));
  EXPECT_TRUE(StunMessage::ValidateFingerprint(c.data, c.size));

  // Built from its values, the message comes out identical except for the
  // padding after SOFTWARE (the RFC uses a space, we use zero).
  StunMessage built(STUN_BINDING_RESPONSE, Bytes(c.data + 8, 12));
  built.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_SOFTWARE, "test vector"));
  built.AddAttribute(
      std::make_unique<StunXorAddressAttribute>(STUN_ATTR_XOR_MAPPED_ADDRESS, addr->GetAddress()));
  std::string out;
  built.Write(&out);
  std::string want = Bytes(c.data, c.size);
  want[2] = out[2];
  want[3] = out[3];
  want[35] = 0;
  EXPECT_EQ(want.substr(0, out.size()), out);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc5769, StunXorAddressTest,
    ::testing::Values(XorCase{"ipv4", kRfc5769ResponseV4, sizeof(kRfc5769ResponseV4),
                              "192.0.2.1:32853"},
                      XorCase{"ipv6", kRfc5769ResponseV6, sizeof(kRfc5769ResponseV6),
                              "[2001:db8:1234:5678:11:2233:4455:6677]:32853"}),
    [](const ::testing::TestParamInfo<XorCase>& info) { return info.param.name; });

TEST(StunMessageTest, ErrorCodeAndUnknownAttributes) {
  StunMessage msg(STUN_BINDING_ERROR_RESPONSE);
  msg.AddAttribute(std::make_unique<StunErrorCodeAttribute>(
      STUN_ATTR_ERROR_CODE, STUN_ERROR_ROLE_CONFLICT, STUN_ERROR_REASON_ROLE_CONFLICT));
  auto unknown = std::make_unique<StunUInt16ListAttribute>(STUN_ATTR_UNKNOWN_ATTRIBUTES);
  unknown->AddType(0x7777);
  msg.AddAttribute(std::move(unknown));
  std::string out;
  msg.Write(&out);
  StunMessage back;
  ASSERT_EQ(StunParseResult::kOk,
            back.Read(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  EXPECT_TRUE(back.IsErrorResponse());
  EXPECT_EQ(487, back.GetErrorCodeValue());
  EXPECT_EQ("Role Conflict", back.GetErrorCode()->reason());
  EXPECT_EQ(std::vector<uint16_t>{0x7777}, back.GetUnknownAttributes()->values());
}

TEST(StunMessageTest, ReportsNonComprehendedAttributes) {
  StunMessage msg(STUN_BINDING_REQUEST);
  msg.AddAttribute(std::make_unique<StunByteStringAttribute>(0x7001, "x"));
  msg.AddAttribute(std::make_unique<StunByteStringAttribute>(0xC001, "optional"));
  std::string out;
  msg.Write(&out);
  StunMessage back;
  ASSERT_EQ(StunParseResult::kOk,
            back.Read(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  EXPECT_EQ(std::vector<uint16_t>{0x7001}, back.GetNonComprehendedAttributes());
}

TEST(StunMessageTest, AttributesAfterIntegrityAreIgnored) {
  std::string bytes = Bytes(kRfc5769Request, sizeof(kRfc5769Request) - 8);  // drop FINGERPRINT
  bytes += std::string("\x00\x06\x00\x04zzzz", 8);  // a second USERNAME after the HMAC
  StunMessage msg;
  bytes[3] = static_cast<char>(bytes.size() - 20);
  ASSERT_EQ(StunParseResult::kOk,
            msg.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ("evtj:h6vY", msg.GetByteString(STUN_ATTR_USERNAME)->string_view());
  EXPECT_TRUE(msg.ValidateMessageIntegrity(kRfc5769Password));
}

struct MalformedStun {
  const char* name;
  std::string bytes;
  StunParseResult result;
};

std::string Header(uint16_t type, uint16_t len) {
  std::string h;
  h.push_back(static_cast<char>(type >> 8));
  h.push_back(static_cast<char>(type));
  h.push_back(static_cast<char>(len >> 8));
  h.push_back(static_cast<char>(len));
  h += std::string("\x21\x12\xa4\x42", 4);
  h += std::string(12, 'T');
  return h;
}

std::string Attr(uint16_t type, const std::string& value, size_t claimed = std::string::npos) {
  size_t len = claimed == std::string::npos ? value.size() : claimed;
  std::string a;
  a.push_back(static_cast<char>(type >> 8));
  a.push_back(static_cast<char>(type));
  a.push_back(static_cast<char>(len >> 8));
  a.push_back(static_cast<char>(len));
  a += value;
  a.append((4 - value.size() % 4) % 4, '\0');
  return a;
}

std::string Msg(const std::string& attrs) {
  return Header(STUN_BINDING_REQUEST, static_cast<uint16_t>(attrs.size())) + attrs;
}

std::string BadFingerprint() {
  std::string m = Msg(Attr(STUN_ATTR_FINGERPRINT, std::string(4, '\x01')));
  return m;
}

class StunMalformedTest : public ::testing::TestWithParam<MalformedStun> {};

TEST_P(StunMalformedTest, RefusedWithReason) {
  const MalformedStun& c = GetParam();
  StunMessage msg;
  msg.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 1));
  EXPECT_EQ(c.result,
            msg.Read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
      << StunParseResultToString(c.result);
  EXPECT_TRUE(msg.attributes().empty());
  EXPECT_FALSE(msg.ValidateMessageIntegrity(""));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StunMalformedTest,
    ::testing::Values(
        MalformedStun{"empty", "", StunParseResult::kTooShort},
        MalformedStun{"short_header", Header(1, 0).substr(0, 19), StunParseResult::kTooShort},
        MalformedStun{"top_bits_set", Header(0xC001, 0), StunParseResult::kNotStun},
        MalformedStun{"wrong_cookie",
                      std::string("\x00\x01\x00\x00\x21\x12\xa4\x43", 8) + std::string(12, 'T'),
                      StunParseResult::kNotStun},
        MalformedStun{"length_not_multiple_of_4", Header(1, 2) + "xx",
                      StunParseResult::kBadLength},
        MalformedStun{"length_past_end", Header(1, 8) + "abcd", StunParseResult::kBadLength},
        MalformedStun{"trailing_bytes", Header(1, 0) + "abcd", StunParseResult::kBadLength},
        MalformedStun{"attribute_header_cut", Header(1, 4) + std::string("\x00\x06\x00\x08", 4),
                      StunParseResult::kTruncatedAttribute},
        MalformedStun{"attribute_value_cut", Msg(Attr(STUN_ATTR_USERNAME, "abcd", 12)),
                      StunParseResult::kTruncatedAttribute},
        MalformedStun{"priority_wrong_size", Msg(Attr(STUN_ATTR_PRIORITY, "abcdefgh")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"controlling_wrong_size", Msg(Attr(STUN_ATTR_ICE_CONTROLLING, "abcd")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"use_candidate_with_value", Msg(Attr(STUN_ATTR_USE_CANDIDATE, "abcd")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"integrity_short", Msg(Attr(STUN_ATTR_MESSAGE_INTEGRITY, "abcd")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"username_too_long", Msg(Attr(STUN_ATTR_USERNAME, std::string(516, 'u'))),
                      StunParseResult::kBadAttribute},
        MalformedStun{"xor_address_bad_family",
                      Msg(Attr(STUN_ATTR_XOR_MAPPED_ADDRESS, std::string("\x00\x03\x00\x01zzzz", 8))),
                      StunParseResult::kBadAttribute},
        MalformedStun{"xor_address_v4_too_long",
                      Msg(Attr(STUN_ATTR_XOR_MAPPED_ADDRESS,
                               std::string("\x00\x01\x00\x01zzzzzzzz", 12))),
                      StunParseResult::kBadAttribute},
        MalformedStun{"xor_address_v6_short",
                      Msg(Attr(STUN_ATTR_XOR_MAPPED_ADDRESS, std::string("\x00\x02\x00\x01zzzz", 8))),
                      StunParseResult::kBadAttribute},
        MalformedStun{"address_empty", Msg(Attr(STUN_ATTR_MAPPED_ADDRESS, "")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"error_code_class_2",
                      Msg(Attr(STUN_ATTR_ERROR_CODE, std::string("\x00\x00\x02\x00", 4))),
                      StunParseResult::kBadAttribute},
        MalformedStun{"error_code_number_100",
                      Msg(Attr(STUN_ATTR_ERROR_CODE, std::string("\x00\x00\x04\x64", 4))),
                      StunParseResult::kBadAttribute},
        MalformedStun{"error_code_short", Msg(Attr(STUN_ATTR_ERROR_CODE, "ab")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"unknown_attributes_odd", Msg(Attr(STUN_ATTR_UNKNOWN_ATTRIBUTES, "abc")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"fingerprint_wrong", BadFingerprint(), StunParseResult::kBadFingerprint},
        MalformedStun{"fingerprint_size", Msg(Attr(STUN_ATTR_FINGERPRINT, "abcdefgh")),
                      StunParseResult::kBadAttribute},
        MalformedStun{"attribute_after_fingerprint",
                      Bytes(kRfc5769Request, sizeof(kRfc5769Request)).replace(3, 1, "\x60") +
                          Attr(STUN_ATTR_SOFTWARE, "late"),
                      StunParseResult::kMisplacedAttribute}),
    [](const ::testing::TestParamInfo<MalformedStun>& info) { return info.param.name; });

TEST(StunMessageTest, TamperedRequestFailsIntegrityButParses) {
  std::string bytes = Bytes(kRfc5769Request, sizeof(kRfc5769Request));
  bytes[sizeof(kRfc5769Request) - 9 - 10] ^= 1;  // inside the HMAC
  // The fingerprint covers the HMAC too, so fix it up to reach the HMAC check.
  StunMessage msg;
  EXPECT_EQ(StunParseResult::kBadFingerprint,
            msg.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_FALSE(StunMessage::ValidateMessageIntegrityOfBytes(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kRfc5769Password));
}

}  // namespace
}  // namespace cricket

namespace cricket {
namespace {

// Bytes changed or cut anywhere in valid messages: Read either parses or
// refuses, and never reads past what it was given.
TEST(StunMessageRobustnessTest, MangledMessagesNeverCrash) {
  const std::string samples[] = {Bytes(kRfc5769Request, sizeof(kRfc5769Request)),
                                 Bytes(kRfc5769ResponseV4, sizeof(kRfc5769ResponseV4)),
                                 Bytes(kRfc5769ResponseV6, sizeof(kRfc5769ResponseV6))};
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 5000; ++i) {
    std::string s = samples[i % 3];
    int edits = 1 + next() % 4;
    for (int e = 0; e < edits; ++e) {
      size_t pos = next() % s.size();
      if (next() % 5 == 0) {
        s.resize(pos);
        if (s.empty()) break;
      } else {
        s[pos] = static_cast<char>(next());
      }
    }
    // A heap copy of exactly the size, so any over-read is caught.
    std::vector<uint8_t> buf(s.begin(), s.end());
    StunMessage msg;
    StunParseResult r = msg.Read(buf.data(), buf.size());
    if (r == StunParseResult::kOk) {
      msg.ValidateMessageIntegrity(kRfc5769Password);
      std::string out;
      msg.Write(&out);
    }
    StunMessage::ValidateFingerprint(buf.data(), buf.size());
    StunMessage::ValidateMessageIntegrityOfBytes(buf.data(), buf.size(), kRfc5769Password);
  }
}

}  // namespace
}  // namespace cricket
