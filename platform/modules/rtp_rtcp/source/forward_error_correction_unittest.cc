#include "modules/rtp_rtcp/source/forward_error_correction.h"

#include <algorithm>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"
#include "modules/rtp_rtcp/source/forward_error_correction_test_helper.h"
#include "modules/rtp_rtcp/source/ulpfec_header_reader_writer.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0x1000;
constexpr uint32_t kFecSsrc = 0x2000;

using Result = ForwardErrorCorrection::DecodeResult;

TEST(ForwardErrorCorrectionTest, NumFecPackets) {
  struct Case {
    size_t media;
    int factor;
    size_t want;
  };
  const Case cases[] = {
      {10, 0, 0},  {10, 1, 1},  {10, 26, 1},  {10, 51, 2}, {10, 255, 10},
      {4, 128, 2}, {1, 255, 1}, {48, 64, 12}, {0, 128, 0}, {10, 1000, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ForwardErrorCorrection::NumFecPackets(c.media, c.factor), c.want)
        << c.media << " at " << c.factor;
}

// Which losses a mask rebuilds. Each row: block size, FEC count (through
// the factor), mask type, the media and FEC packets lost, and the media
// packets the receiver must rebuild, with identical bytes.
struct RecoveryCase {
  const char* name;
  size_t num_media;
  size_t num_fec;
  FecMaskType mask;
  std::set<size_t> lost_media;
  std::set<size_t> lost_fec;
  std::set<size_t> want_rebuilt;
};

std::vector<RecoveryCase> RecoveryCases() {
  return {
      {"one FEC, one loss", 4, 1, kFecMaskRandom, {2}, {}, {2}},
      {"one FEC, two losses", 4, 1, kFecMaskRandom, {1, 2}, {}, {}},
      {"one FEC lost too", 4, 1, kFecMaskRandom, {2}, {0}, {}},
      {"random 2x2 both lost", 2, 2, kFecMaskRandom, {0, 1}, {}, {0, 1}},
      {"random 4x2 two odd", 4, 2, kFecMaskRandom, {1, 3}, {}, {}},
      {"random 4x2 even and odd", 4, 2, kFecMaskRandom, {0, 3}, {}, {0, 3}},
      {"random 6x3 neighbours", 6, 3, kFecMaskRandom, {0, 1}, {}, {0, 1}},
      {"random 6x3 same class", 6, 3, kFecMaskRandom, {0, 3}, {}, {}},
      {"random 6x3 media and FEC", 6, 3, kFecMaskRandom, {2}, {2}, {2}},
      {"random 6x3 burst of 3", 6, 3, kFecMaskRandom, {1, 2, 3}, {}, {}},
      {"bursty 6x3 burst of 3", 6, 3, kFecMaskBursty, {1, 2, 3}, {}, {1, 2, 3}},
      {"bursty 6x3 same class", 6, 3, kFecMaskBursty, {0, 3}, {}, {}},
      {"bursty 6x3 media and FEC", 6, 3, kFecMaskBursty, {2}, {2}, {}},
      {"bursty 12x4 burst of 4", 12, 4, kFecMaskBursty, {4, 5, 6, 7}, {}, {4, 5, 6, 7}},
      {"bursty 12x4 burst of 5", 12, 4, kFecMaskBursty, {4, 5, 6, 7, 8}, {}, {5, 6, 7}},
      {"nothing lost", 5, 2, kFecMaskRandom, {}, {1}, {}},
  };
}

struct FormatCase {
  const char* name;
  bool flexfec;
};

class ForwardErrorCorrectionRecoveryTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  std::unique_ptr<ForwardErrorCorrection> MakeFec() const {
    return GetParam().flexfec ? ForwardErrorCorrection::CreateFlexfec(kFecSsrc, kMediaSsrc)
                              : ForwardErrorCorrection::CreateUlpfec(kMediaSsrc);
  }
};

TEST_P(ForwardErrorCorrectionRecoveryTest, RecoveryTable) {
  for (uint16_t first_seq : {uint16_t{100}, uint16_t{65533}}) {
    for (const RecoveryCase& c : RecoveryCases()) {
      auto media = fec_test::MakeMediaPackets(c.num_media, kMediaSsrc, first_seq);
      std::vector<const RtpPacket*> block;
      for (const auto& p : media)
        block.push_back(p.get());
      // The smallest factor that gives num_fec packets.
      int factor = 1;
      while (ForwardErrorCorrection::NumFecPackets(c.num_media, factor) < c.num_fec)
        ++factor;
      auto sender = MakeFec();
      std::vector<std::vector<uint8_t>> fec;
      ASSERT_TRUE(sender->EncodeFec(block, factor, c.mask, &fec)) << c.name;
      ASSERT_EQ(fec.size(), c.num_fec) << c.name;

      auto receiver = MakeFec();
      std::vector<std::vector<uint8_t>> rebuilt;
      for (size_t i = 0; i < media.size(); ++i) {
        if (c.lost_media.count(i))
          continue;
        ForwardErrorCorrection::ReceivedPacket p;
        p.seq_num = media[i]->SequenceNumber();
        p.data = media[i]->data();
        p.size = media[i]->size();
        EXPECT_EQ(receiver->DecodeFec(p, &rebuilt), Result::kAccepted) << c.name;
      }
      for (size_t i = 0; i < fec.size(); ++i) {
        if (c.lost_fec.count(i))
          continue;
        ForwardErrorCorrection::ReceivedPacket p;
        p.is_fec = true;
        p.seq_num = static_cast<uint16_t>(5000 + i);
        p.data = fec[i].data();
        p.size = fec[i].size();
        EXPECT_EQ(receiver->DecodeFec(p, &rebuilt), Result::kAccepted) << c.name;
      }
      std::set<size_t> got;
      for (const std::vector<uint8_t>& packet : rebuilt) {
        ASSERT_GE(packet.size(), 12u);
        uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
        size_t index = static_cast<uint16_t>(seq - first_seq);
        ASSERT_LT(index, media.size()) << c.name;
        EXPECT_EQ(packet, media[index]->buffer()) << c.name << " packet " << index;
        got.insert(index);
      }
      EXPECT_EQ(got, c.want_rebuilt) << c.name << " from seq " << first_seq;
    }
  }
}

TEST_P(ForwardErrorCorrectionRecoveryTest, GapsInSequenceNumbersAreCovered) {
  auto media = fec_test::MakeMediaPackets(6, kMediaSsrc, 10);
  // Sequence numbers 10, 12, 13, 17, 18, 20 (FEC of ULPFEC takes the gaps).
  const uint16_t seqs[] = {10, 12, 13, 17, 18, 20};
  std::vector<const RtpPacket*> block;
  for (size_t i = 0; i < media.size(); ++i) {
    media[i]->SetSequenceNumber(seqs[i]);
    block.push_back(media[i].get());
  }
  auto sender = MakeFec();
  std::vector<std::vector<uint8_t>> fec;
  ASSERT_TRUE(sender->EncodeFec(block, 255, kFecMaskBursty, &fec));
  ASSERT_EQ(fec.size(), 6u);
  auto receiver = MakeFec();
  std::vector<std::vector<uint8_t>> rebuilt;
  ForwardErrorCorrection::ReceivedPacket p;
  p.is_fec = true;
  p.seq_num = 1;
  p.data = fec[3].data();
  p.size = fec[3].size();
  EXPECT_EQ(receiver->DecodeFec(p, &rebuilt), Result::kAccepted);
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_EQ(rebuilt[0], media[3]->buffer());
}

TEST_P(ForwardErrorCorrectionRecoveryTest, EncoderRefusesBadBlocks) {
  auto sender = MakeFec();
  std::vector<std::vector<uint8_t>> fec;
  auto media = fec_test::MakeMediaPackets(3, kMediaSsrc, 10);
  // Out of order.
  EXPECT_FALSE(sender->EncodeFec({media[1].get(), media[0].get()}, 128, kFecMaskRandom, &fec));
  // Too wide for the mask.
  media[2]->SetSequenceNumber(static_cast<uint16_t>(10 + sender->MaxPacketSpan()));
  EXPECT_FALSE(sender->EncodeFec({media[0].get(), media[2].get()}, 128, kFecMaskRandom, &fec));
  // Another SSRC.
  media[1]->SetSsrc(kMediaSsrc + 1);
  EXPECT_FALSE(sender->EncodeFec({media[0].get(), media[1].get()}, 128, kFecMaskRandom, &fec));
  // Too long to carry.
  auto big = fec_test::MakeMediaPackets(1, kMediaSsrc, 10);
  big[0]->AllocatePayload(1480);
  EXPECT_FALSE(sender->EncodeFec({big[0].get()}, 128, kFecMaskRandom, &fec));
  EXPECT_TRUE(fec.empty());
}

TEST_P(ForwardErrorCorrectionRecoveryTest, DuplicatesAndMalformedInput) {
  auto media = fec_test::MakeMediaPackets(2, kMediaSsrc, 10);
  auto sender = MakeFec();
  std::vector<std::vector<uint8_t>> fec;
  ASSERT_TRUE(sender->EncodeFec({media[0].get(), media[1].get()}, 128, kFecMaskRandom, &fec));
  ASSERT_EQ(fec.size(), 1u);

  auto receiver = MakeFec();
  std::vector<std::vector<uint8_t>> rebuilt;
  ForwardErrorCorrection::ReceivedPacket f;
  f.is_fec = true;
  f.seq_num = 3;
  f.data = fec[0].data();
  f.size = fec[0].size();
  EXPECT_EQ(receiver->DecodeFec(f, &rebuilt), Result::kAccepted);
  EXPECT_EQ(receiver->DecodeFec(f, &rebuilt), Result::kDuplicate);
  // Cut short: the header or the XOR data does not hold.
  for (size_t cut : {size_t{0}, size_t{5}, fec[0].size() - 1}) {
    ForwardErrorCorrection::ReceivedPacket bad = f;
    bad.seq_num = 4;
    bad.size = cut;
    FecParseError error;
    Result r = receiver->DecodeFec(bad, &rebuilt, &error);
    if (GetParam().flexfec && cut == fec[0].size() - 1) {
      // FlexFEC has no protection length: a shorter packet is just less
      // data, which is refused when the media does not fit it.
      EXPECT_EQ(r, Result::kAccepted);
    } else {
      EXPECT_EQ(r, Result::kMalformed) << cut;
      EXPECT_NE(error, FecParseError::kNone);
    }
  }
  ForwardErrorCorrection::ReceivedPacket m;
  m.seq_num = 10;
  m.data = media[0]->data();
  m.size = 11;
  EXPECT_EQ(receiver->DecodeFec(m, &rebuilt), Result::kMalformed);
  EXPECT_TRUE(rebuilt.empty());
}

TEST_P(ForwardErrorCorrectionRecoveryTest, InconsistentFecIsDroppedNotRead) {
  // A media packet longer than the FEC's protection length cannot have
  // been protected by it.
  auto media = fec_test::MakeMediaPackets(2, kMediaSsrc, 10);
  media[0]->AllocatePayload(20);
  media[1]->AllocatePayload(20);
  auto sender = MakeFec();
  std::vector<std::vector<uint8_t>> fec;
  ASSERT_TRUE(sender->EncodeFec({media[0].get(), media[1].get()}, 128, kFecMaskRandom, &fec));
  auto receiver = MakeFec();
  std::vector<std::vector<uint8_t>> rebuilt;
  auto longer = fec_test::MakeMediaPackets(1, kMediaSsrc, 10);
  longer[0]->AllocatePayload(600);
  ForwardErrorCorrection::ReceivedPacket m;
  m.seq_num = 10;
  m.data = longer[0]->data();
  m.size = longer[0]->size();
  receiver->DecodeFec(m, &rebuilt);
  ForwardErrorCorrection::ReceivedPacket f;
  f.is_fec = true;
  f.data = fec[0].data();
  f.size = fec[0].size();
  EXPECT_EQ(receiver->DecodeFec(f, &rebuilt), Result::kAccepted);
  EXPECT_TRUE(rebuilt.empty());
  EXPECT_EQ(receiver->inconsistent_fec_packets(), 1u);
  EXPECT_EQ(receiver->tracked_fec_packets(), 0u);
}

TEST_P(ForwardErrorCorrectionRecoveryTest, StateStaysBounded) {
  auto receiver = MakeFec();
  std::vector<std::vector<uint8_t>> rebuilt;
  auto media = fec_test::MakeMediaPackets(1, kMediaSsrc, 0);
  for (int i = 0; i < 1000; ++i) {
    media[0]->SetSequenceNumber(static_cast<uint16_t>(i * 2));
    ForwardErrorCorrection::ReceivedPacket m;
    m.seq_num = media[0]->SequenceNumber();
    m.data = media[0]->data();
    m.size = media[0]->size();
    receiver->DecodeFec(m, &rebuilt);
  }
  EXPECT_EQ(receiver->tracked_media_packets(), ForwardErrorCorrection::kMaxTrackedMediaPackets);
  // A jump far ahead starts over.
  media[0]->SetSequenceNumber(40000);
  ForwardErrorCorrection::ReceivedPacket m;
  m.seq_num = 40000;
  m.data = media[0]->data();
  m.size = media[0]->size();
  EXPECT_EQ(receiver->DecodeFec(m, &rebuilt), Result::kAccepted);
  EXPECT_EQ(receiver->tracked_media_packets(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         ForwardErrorCorrectionRecoveryTest,
                         ::testing::Values(FormatCase{"ulpfec", false},
                                           FormatCase{"flexfec", true}),
                         [](const auto& info) { return info.param.name; });

TEST(ForwardErrorCorrectionTest, FlexfecOfAnotherStreamIsForeign) {
  auto media = fec_test::MakeMediaPackets(2, kMediaSsrc + 7, 10);
  auto other = ForwardErrorCorrection::CreateFlexfec(kFecSsrc, kMediaSsrc + 7);
  std::vector<std::vector<uint8_t>> fec;
  ASSERT_TRUE(other->EncodeFec({media[0].get(), media[1].get()}, 128, kFecMaskRandom, &fec));
  auto receiver = ForwardErrorCorrection::CreateFlexfec(kFecSsrc, kMediaSsrc);
  std::vector<std::vector<uint8_t>> rebuilt;
  ForwardErrorCorrection::ReceivedPacket f;
  f.is_fec = true;
  f.data = fec[0].data();
  f.size = fec[0].size();
  EXPECT_EQ(receiver->DecodeFec(f, &rebuilt), Result::kForeign);
}

}  // namespace
}  // namespace webrtc
