/*
 * Tests the SEI writer, reader and inserter, mostly against each other: units built by
 * H264SeiWriter are fed to H264SeiReader, and the reader then checks what SeiInserter put in front
 * of a fake frame. One golden-bytes test pins the writer's layout on its own, since a round trip
 * would not notice a change made to both sides. The malformed cases patch single bytes of valid
 * units, so they depend on the fixed offsets of that layout.
 */
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "video/h264_sei_reader.h"
#include "video/h264_sei_writer.h"
#include "video/sei_inserter.h"

namespace webrtc {
namespace {

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(H264SeiWriterTest, GoldenBytesOfAShortText) {
  const std::vector<uint8_t> unit = H264SeiWriter::Build("hi");
  // NAL: 06 05 12 + 16 + 2 + 80 = 22 bytes, even: no padding byte.
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x00, 0x01, 0x06, 0x05, 0x12, 0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47,
      0x4B, 0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC, 'h',  'i',  0x80};
  EXPECT_EQ(unit, expected);
}

// The NAL unit would be 1 + 1 + 1 + 16 + 3 + 1 = 23 bytes, so a zero goes in before the trailing
// 80 and makes it 24.
TEST(H264SeiWriterTest, OddNalGetsAPaddingByte) {
  const std::vector<uint8_t> unit = H264SeiWriter::Build("abc");
  ASSERT_EQ(unit.size(), 4u + 24u);
  EXPECT_EQ(unit[unit.size() - 2], 0x00);
  EXPECT_EQ(unit.back(), 0x80);
  EXPECT_EQ((unit.size() - 4) % 2, 0u);
}

// 239 text bytes and the 16-byte identifier make 255, the smallest payload that needs a second
// size byte. Index 6 follows the start code, NAL header and payload type.
TEST(H264SeiWriterTest, SizeOf255IsCodedFF00) {
  const std::vector<uint8_t> unit = H264SeiWriter::Build(std::string(239, 'x'));
  EXPECT_EQ(unit[6], 0xFF);
  EXPECT_EQ(unit[7], 0x00);
  EXPECT_EQ(unit[8], 0x54);
  EXPECT_EQ((unit.size() - 4) % 2, 0u);
}

TEST(H264SeiReaderTest, TwoUnitsInOrder) {
  // 0x65 has NAL type 5, so the reader must pass over this unit and give no text for it.
  const std::vector<uint8_t> idr = {0x00, 0x00, 0x00, 0x01, 0x65, 0x11, 0x22, 0x33};
  std::vector<uint8_t> frame = Concat(Concat(H264SeiWriter::Build("a"), H264SeiWriter::Build("bb")), idr);
  const std::vector<std::string> texts = H264SeiReader::ReadTexts(frame.data(), frame.size());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "bb"}));
}

// The writer does not shorten the text; the cut to 999 bytes happens in the reader.
TEST(H264SeiReaderTest, LongTextIsCut) {
  const std::string text(1200, 'q');
  const std::vector<uint8_t> unit = H264SeiWriter::Build(text);
  const std::vector<std::string> texts = H264SeiReader::ReadTexts(unit.data(), unit.size());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::string(999, 'q'));
}

TEST(H264SeiReaderTest, LengthPrefixedInput) {
  std::vector<uint8_t> unit = H264SeiWriter::Build("lp");
  // Drops the four-byte start code and puts a length in its place. The NAL unit of "lp" is 22
  // bytes, so the last length byte alone can hold it.
  std::vector<uint8_t> nal(unit.begin() + 4, unit.end());
  std::vector<uint8_t> frame = {0, 0, 0, static_cast<uint8_t>(nal.size())};
  frame.insert(frame.end(), nal.begin(), nal.end());
  frame.insert(frame.end(), {0, 0, 0, 3, 0x65, 0x01, 0x02});
  EXPECT_EQ(H264SeiReader::ReadTexts(frame.data(), frame.size()),
            (std::vector<std::string>{"lp"}));
}

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

// None of these may read out of bounds (run under ASan) or give a text.
TEST(H264SeiReaderTest, MalformedInputGivesNothing) {
  // Index 5 is the payload type and index 6 the size. An empty text has payload size 16, so 15 is
  // the largest value too small for the identifier.
  std::vector<uint8_t> type6 = H264SeiWriter::Build("x");
  type6[5] = 0x06;
  std::vector<uint8_t> size15 = H264SeiWriter::Build("");
  size15[6] = 15;
  // Each row stops at a different check. SizePastEnd claims 0x40 = 64 payload bytes with two left,
  // and the prefix rows claim more bytes than the frame has, so the walk ends after their first
  // unit.
  const MalformedCase kCases[] = {
      {"Empty", {}},
      {"OnlyStartCode", {0, 0, 0, 1}},
      {"TruncatedTypeRun", {0, 0, 0, 1, 0x06, 0xFF, 0xFF, 0xFF}},
      {"TruncatedSizeRun", {0, 0, 0, 1, 0x06, 0x05, 0xFF, 0xFF}},
      {"SizePastEnd", {0, 0, 0, 1, 0x06, 0x05, 0x40, 0x54, 0x80}},
      {"PayloadType6", type6},
      {"SizeBelowUuid", size15},
      {"HugePrefixLength", {0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x05, 0x11, 0x00}},
      {"PrefixLengthPastEnd", {0x00, 0x00, 0x10, 0x00, 0x06, 0x05, 0x11, 0x00, 0x00}},
  };
  for (const MalformedCase& c : kCases) {
    EXPECT_TRUE(H264SeiReader::ReadTexts(c.bytes.data(), c.bytes.size()).empty()) << c.name;
  }
}

TEST(H264SeiReaderTest, Utf8Check) {
  struct Case {
    std::string text;
    bool valid;
  };
  // "a\xFF" and "b" are separate literals because b is a hex digit and would otherwise join the
  // escape.
  const Case kCases[] = {
      {"abc", true},        {"", true},           {"\xC3\xA9", true},  {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true}, {"\xC0\x80", false}, {"\x80", false},  {"\xC3", false},
      {"\xE2\x82", false},  {"\xF5\x80\x80\x80", false}, {"a\xFF" "b", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(H264SeiReader::IsValidUtf8Text(c.text), c.valid) << c.text;
}

EncodedImage Frame(size_t size) {
  EncodedImage image;
  std::vector<uint8_t> bytes(size, 0x41);
  if (size >= 5) {
    bytes[0] = bytes[1] = bytes[2] = 0;
    bytes[3] = 1;
    bytes[4] = 0x65;
  }
  image.SetEncodedData(EncodedImageBuffer::Create(bytes.data(), bytes.size()));
  return image;
}

// The repeat count is accepted from 1 to 30, both included, and a null text is refused.
TEST(SeiInserterTest, RepeatBounds) {
  SeiInserter inserter;
  EXPECT_FALSE(inserter.SetText("t", 0));
  EXPECT_FALSE(inserter.SetText("t", 31));
  EXPECT_FALSE(inserter.SetText(nullptr, 5));
  EXPECT_TRUE(inserter.SetText("t", 1));
  EXPECT_TRUE(inserter.SetText("t", 30));
}

TEST(SeiInserterTest, EachLayerCarriesTheTextRepeatPlusOneTimes) {
  SeiInserter inserter;
  // Before any text: the first frame of each layer carries an empty one.
  auto first = inserter.MaybeInsert(Frame(50), kVideoCodecH264, 0);
  ASSERT_TRUE(first.has_value());
  // The reader drops empty user data, so the size check below is what proves that a unit was
  // inserted: 50 + 24 = 74 bytes.
  EXPECT_EQ(H264SeiReader::ReadTexts(first->data(), first->size()).size(), 0u);
  EXPECT_EQ(first->size(), 50 + H264SeiWriter::UnitSize(0));
  EXPECT_FALSE(inserter.MaybeInsert(Frame(50), kVideoCodecH264, 0).has_value());

  ASSERT_TRUE(inserter.SetText("hello", 1));
  // A repeat of 1 means two frames with the text and none on the third. Layer 1 still gets both of
  // its own after layer 0 has used up its share, so the count is kept per layer.
  for (int layer : {0, 1}) {
    for (int i = 0; i < 2; ++i) {
      auto out = inserter.MaybeInsert(Frame(50), kVideoCodecH264, layer);
      ASSERT_TRUE(out.has_value()) << layer << " " << i;
      EXPECT_EQ(H264SeiReader::ReadTexts(out->data(), out->size()),
                (std::vector<std::string>{"hello"}));
    }
    EXPECT_FALSE(inserter.MaybeInsert(Frame(50), kVideoCodecH264, layer).has_value());
  }
}

// The size limit is inclusive: a frame of 1024000 bytes still gets the text, one byte more does
// not.
TEST(SeiInserterTest, Vp8AndHugeFramesPassUnchanged) {
  SeiInserter inserter;
  ASSERT_TRUE(inserter.SetText("x", 3));
  EXPECT_FALSE(inserter.MaybeInsert(Frame(50), kVideoCodecVP8, 0).has_value());
  EXPECT_FALSE(inserter.MaybeInsert(Frame(1024001), kVideoCodecH264, 0).has_value());
  EXPECT_TRUE(inserter.MaybeInsert(Frame(1024000), kVideoCodecH264, 0).has_value());
}

TEST(SeiInserterTest, CallerKeepsOwnershipOfTheText) {
  SeiInserter inserter;
  std::string text = "mine";
  ASSERT_TRUE(inserter.SetText(text.c_str(), 1));
  // Overwriting the caller's string before the first insert shows that SetText took a copy.
  text.assign("XXXX");
  auto out = inserter.MaybeInsert(Frame(50), kVideoCodecH264, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(H264SeiReader::ReadTexts(out->data(), out->size()),
            (std::vector<std::string>{"mine"}));
}

}  // namespace
}  // namespace webrtc
