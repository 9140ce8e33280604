#include "net/protocol/websocket/websocket_frame_codec.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zelk {
namespace {

struct Decoded {
  std::string payload;
  bool binary;
};

struct Answer {
  int opcode;
  std::string payload;
};

class Recorder : public WebSocketFrameReceiver {
 public:
  void OnFrameMessage(WebSocketFrameCodec*, const std::string& payload, bool binary) override {
    messages.push_back({payload, binary});
  }
  void OnFrameControlAnswer(WebSocketFrameCodec*, int opcode, const std::string& payload) override {
    answers.push_back({opcode, payload});
  }
  std::vector<Decoded> messages;
  std::vector<Answer> answers;
};

std::string Bytes(const ByteBuffer& buffer) { return std::string(buffer.Data(), buffer.Length()); }

// A frame as a server sends it: unmasked, FIN set unless told otherwise.
std::string ServerFrame(uint8_t first, const std::string& payload) {
  WebSocketFrameCodec codec(false, nullptr);
  std::string frame = Bytes(*codec.EncodeControlFrame(first & 0x0F, payload.data(), payload.size()));
  frame[0] = static_cast<char>(first);
  return frame;
}

std::string Unmask(const std::string& frame, size_t header) {
  std::string key = frame.substr(header - 4, 4);
  std::string payload = frame.substr(header);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= key[i % 4];
  return payload;
}

TEST(WebSocketFrameCodecTest, MaskedTextFrameLayout) {
  WebSocketFrameCodec codec(true, nullptr);
  std::string frame = Bytes(*codec.EncodeFrame("hello", false));
  ASSERT_EQ(frame.size(), 2u + 4u + 5u);
  EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x81);
  EXPECT_EQ(static_cast<uint8_t>(frame[1]), 0x85);
  EXPECT_EQ(Unmask(frame, 6), "hello");
}

struct LengthCase {
  size_t length;
  size_t header;  // masked
  std::string length_bytes;  // byte 1 onwards, up to the key
};

class FrameLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FrameLengthTest, EncodesTheLengthFormAndRoundTrips) {
  const LengthCase& c = GetParam();
  std::string payload(c.length, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  WebSocketFrameCodec codec(true, nullptr);
  std::string frame = Bytes(*codec.EncodeFrame(payload, true));
  ASSERT_EQ(frame.size(), c.header + c.length);
  EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x82);
  EXPECT_EQ(frame.substr(1, c.length_bytes.size()), c.length_bytes);

  Recorder recorder;
  WebSocketFrameCodec decoder(true, &recorder);
  size_t consumed = 0;
  ASSERT_EQ(decoder.DecodeFrames(frame.data(), frame.size(), &consumed), 0);
  EXPECT_EQ(consumed, frame.size());
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].payload, payload);
  EXPECT_TRUE(recorder.messages[0].binary);

  // Every proper prefix is incomplete and consumes nothing.
  for (size_t cut : {size_t{1}, size_t{2}, c.header - 1, c.header, frame.size() - 1}) {
    if (cut == 0 || cut >= frame.size()) continue;
    Recorder partial;
    WebSocketFrameCodec again(true, &partial);
    EXPECT_EQ(again.DecodeFrames(frame.data(), cut, &consumed), -11) << "cut " << cut;
    EXPECT_EQ(consumed, 0u);
    EXPECT_TRUE(partial.messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FrameLengthTest,
    ::testing::Values(LengthCase{0, 6, std::string("\x80", 1)},
                      LengthCase{125, 6, std::string("\xFD", 1)},
                      LengthCase{126, 8, std::string("\xFE\x00\x7E", 3)},
                      LengthCase{65535, 8, std::string("\xFE\xFF\xFF", 3)},
                      LengthCase{65536, 14, std::string("\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 9)}));

TEST(WebSocketFrameCodecTest, UnmaskedEncoderCopiesThePayload) {
  WebSocketFrameCodec codec(false, nullptr);
  EXPECT_EQ(Bytes(*codec.EncodeFrame("abc", false)), std::string("\x81\x03" "abc", 5));
  EXPECT_EQ(Bytes(*codec.EncodeControlFrame(WebSocketFrameCodec::kOpPong, "x", 1)),
            std::string("\x8A\x01x", 3));
  EXPECT_EQ(Bytes(*codec.EncodeControlFrame(WebSocketFrameCodec::kOpClose, "\x03\xE8", 2)),
            std::string("\x88\x02\x03\xE8", 4));
}

TEST(WebSocketFrameCodecTest, TwoFramesInOneReadGiveTwoMessages) {
  std::string input = ServerFrame(0x81, "one") + ServerFrame(0x81, "two");
  Recorder recorder;
  WebSocketFrameCodec codec(true, &recorder);
  size_t consumed = 0;
  EXPECT_EQ(codec.DecodeFrames(input.data(), input.size(), &consumed), 0);
  EXPECT_EQ(consumed, input.size());
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[0].payload, "one");
  EXPECT_FALSE(recorder.messages[0].binary);
  EXPECT_EQ(recorder.messages[1].payload, "two");
}

TEST(WebSocketFrameCodecTest, FrameSplitAfterAWholeFrameConsumesOnlyTheWholeOne) {
  std::string second = ServerFrame(0x81, std::string(300, 'z'));
  std::string input = ServerFrame(0x81, "one") + second.substr(0, 3);  // inside the 16-bit length
  Recorder recorder;
  WebSocketFrameCodec codec(true, &recorder);
  size_t consumed = 0;
  EXPECT_EQ(codec.DecodeFrames(input.data(), input.size(), &consumed), -11);
  EXPECT_EQ(consumed, 5u);
  ASSERT_EQ(recorder.messages.size(), 1u);
  std::string rest = input.substr(consumed) + second.substr(3);
  EXPECT_EQ(codec.DecodeFrames(rest.data(), rest.size(), &consumed), 0);
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[1].payload, std::string(300, 'z'));
}

struct ControlCase {
  const char* name;
  std::string frame;
  std::string message;     // delivered as binary
  int answer_opcode;       // -1: none
  std::string answer_payload;
};

class ControlFrameTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFrameTest, DeliversAsBinaryAndAnswers) {
  const ControlCase& c = GetParam();
  Recorder recorder;
  WebSocketFrameCodec codec(true, &recorder);
  size_t consumed = 0;
  ASSERT_EQ(codec.DecodeFrames(c.frame.data(), c.frame.size(), &consumed), 0);
  EXPECT_EQ(consumed, c.frame.size());
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].payload, c.message);
  EXPECT_TRUE(recorder.messages[0].binary);
  if (c.answer_opcode < 0) {
    EXPECT_TRUE(recorder.answers.empty());
  } else {
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0].opcode, c.answer_opcode);
    EXPECT_EQ(recorder.answers[0].payload, c.answer_payload);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlFrameTest,
    ::testing::Values(
        ControlCase{"EmptyPing", std::string("\x89\x00", 2), "", 0xA, ""},
        ControlCase{"OneBytePing", std::string("\x89\x01q", 3), "q", 0xA, "q"},
        ControlCase{"Pong", std::string("\x8A\x02hi", 4), "hi", -1, ""},
        ControlCase{"Close1000", std::string("\x88\x02\x03\xE8", 4), std::string("\x03\xE8", 2),
                    0x8, std::string("\x03\xE8", 2)},
        ControlCase{"CloseWithReason", std::string("\x88\x04\x03\xE9ok", 6),
                    std::string("\x03\xE9ok", 4), 0x8, std::string("\x03\xE9", 2)},
        ControlCase{"EmptyClose", std::string("\x88\x00", 2), "", 0x8, ""},
        // Too short for a status: answered without one, nothing read past it.
        ControlCase{"OneByteClose", std::string("\x88\x01\x03", 3), std::string("\x03", 1), 0x8, ""},
        ControlCase{"MaskedPing", std::string("\x89\x82\x01\x02\x03\x04" "\x60\x6B", 8), "ai", 0xA,
                    "ai"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

struct BadCase {
  const char* name;
  std::string frame;
  int result;
};

class BadFrameTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFrameTest, StopsWithAnErrorAndDeliversNothing) {
  const BadCase& c = GetParam();
  Recorder recorder;
  WebSocketFrameCodec codec(true, &recorder, /*max_payload=*/1024);
  size_t consumed = 0;
  EXPECT_EQ(codec.DecodeFrames(c.frame.data(), c.frame.size(), &consumed), c.result);
  EXPECT_TRUE(recorder.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bad, BadFrameTest,
    ::testing::Values(
        BadCase{"TextWithoutFin", std::string("\x01\x03" "abc", 5), -1},
        BadCase{"BinaryWithoutFin", std::string("\x02\x01z", 3), -1},
        // One past the cap, announced in the 16-bit form; no payload needed
        // to refuse it.
        BadCase{"PastTheCap", std::string("\x81\x7E\x04\x01", 4), -3},
        // 2^63: would be negative as a signed length.
        BadCase{"TopBitLength", std::string("\x81\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10), -3},
        BadCase{"HugeLength", std::string("\x82\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), -3},
        BadCase{"FourGigabytes", std::string("\x82\x7F\x00\x00\x00\x01\x00\x00\x00\x00", 10), -3}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(WebSocketFrameCodecTest, DefaultCapAcceptsLengthsUpToIt) {
  WebSocketFrameCodec codec(true, nullptr);
  EXPECT_EQ(codec.max_payload(), WebSocketFrameCodec::kDefaultMaxPayload);
  // Announcing exactly the cap waits for the payload rather than failing.
  uint64_t cap = WebSocketFrameCodec::kDefaultMaxPayload;
  std::string header("\x82\x7F", 2);
  for (int shift = 56; shift >= 0; shift -= 8) header.push_back(static_cast<char>(cap >> shift));
  size_t consumed = 0;
  EXPECT_EQ(codec.DecodeFrames(header.data(), header.size(), &consumed), -11);
  header.back() = static_cast<char>(header.back() + 1);
  EXPECT_EQ(codec.DecodeFrames(header.data(), header.size(), &consumed), -3);
}

// Arbitrary bytes: never a crash, a known result, never more consumed than
// given, and all of it consumed when the result says so.
TEST(WebSocketFrameCodecTest, ArbitraryBytesAreHandledSafely) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    size_t length = next() % 64;
    for (size_t i = 0; i < length; ++i) input.push_back(static_cast<char>(next()));
    // Keep lengths small sometimes, so whole frames occur.
    if (!input.empty() && next() % 2) input[1 % input.size()] &= 0x8F;
    Recorder recorder;
    WebSocketFrameCodec codec(true, &recorder, 4096);
    size_t consumed = 0;
    int result = codec.DecodeFrames(input.data(), input.size(), &consumed);
    ASSERT_LE(consumed, input.size());
    ASSERT_TRUE(result == 0 || result == -1 || result == -3 || result == -11) << result;
    if (result == 0) {
      EXPECT_EQ(consumed, input.size());
    }
  }
}

}  // namespace
}  // namespace zelk
