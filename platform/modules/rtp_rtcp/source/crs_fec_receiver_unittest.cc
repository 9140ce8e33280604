#include "modules/rtp_rtcp/source/crs_fec_receiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/crs_fec_sender.h"
#include "modules/rtp_rtcp/source/crs_fec_stream_test_helper.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

using crs_fec_test::kFecPayloadType;
using crs_fec_test::kFecSsrc;
using crs_fec_test::kMediaSsrc;
using crs_fec_test::MakeFullMediaPacket;
using crs_fec_test::RecordingRecoveredPacketReceiver;
using crs_fec_test::ToReceived;
using InsertResult = CRsFecCodec::InsertResult;
using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const RtpPacket& packet) {
  return Bytes(packet.data(), packet.data() + packet.size());
}

// A FEC RTP packet with an arbitrary payload.
RtpPacketReceived MakeFecPacket(uint16_t seq_num, const Bytes& payload) {
  RtpPacketToSend packet(nullptr, kRtpHeaderSize + payload.size() + 16);
  packet.SetPayloadType(kFecPayloadType);
  packet.SetSequenceNumber(seq_num);
  packet.SetSsrc(kFecSsrc);
  uint8_t* dest = packet.AllocatePayload(payload.size());
  std::copy(payload.begin(), payload.end(), dest);
  return ToReceived(packet);
}

// One protected block of media packets and the FEC the sender made for it.
struct ProtectedBlock {
  std::vector<std::unique_ptr<RtpPacketToSend>> media;
  std::vector<std::unique_ptr<RtpPacketToSend>> fec;
};

ProtectedBlock MakeBlock(uint16_t first_seq, const std::vector<size_t>& sizes, int fec_rate) {
  CRsfecSender sender(kFecPayloadType, kFecSsrc, kMediaSsrc, "", {}, RtpState{1000, 0});
  FecProtectionParams params;
  params.fec_rate = fec_rate;
  params.min_media_packets = 1;
  sender.SetProtectionParameters(params, params);
  ProtectedBlock block;
  for (size_t i = 0; i < sizes.size(); ++i) {
    block.media.push_back(MakeFullMediaPacket(static_cast<uint16_t>(first_seq + i), sizes[i],
                                              i + 1 == sizes.size()));
    sender.AddPacketAndGenerateFec(*block.media.back());
    for (auto& fec : sender.GetFecPackets())
      block.fec.push_back(std::move(fec));
  }
  return block;
}

Bytes FecPayload(const RtpPacketToSend& fec) {
  return Bytes(fec.payload(), fec.payload() + fec.payload_size());
}

class CRsfecReceiverTest : public ::testing::Test {
 protected:
  bool Receive(const RtpPacket& packet) { return receiver_.OnRtpPacket(ToReceived(packet)); }

  rtc::ScopedFakeClock clock_;
  RecordingRecoveredPacketReceiver recovered_;
  CRsfecReceiver receiver_{kFecSsrc, kMediaSsrc, &recovered_};
};

TEST_F(CRsfecReceiverTest, RebuildsLostPacketWithIdenticalBytes) {
  // 1200 bytes: a source unit of 1202 (0x04B2), the longest of the block.
  ProtectedBlock block = MakeBlock(65534, {300, 1200, 700, 90}, 128);
  ASSERT_EQ(block.fec.size(), 2u);
  EXPECT_EQ(block.fec[0]->payload_size(), kCRsFecHeaderSize + 1 + 1202);
  EXPECT_TRUE(Receive(*block.media[0]));
  EXPECT_TRUE(Receive(*block.media[2]));
  EXPECT_TRUE(Receive(*block.media[3]));
  EXPECT_TRUE(recovered_.packets.empty());
  EXPECT_TRUE(Receive(*block.fec[1]));
  ASSERT_EQ(recovered_.packets.size(), 1u);
  EXPECT_EQ(recovered_.packets[0], BytesOf(*block.media[1]));
  const FecPacketCounter counter = receiver_.GetPacketCounter();
  EXPECT_EQ(counter.num_packets, 4u);
  EXPECT_EQ(counter.num_fec_packets, 1u);
  EXPECT_EQ(counter.num_recovered_packets, 1u);
  EXPECT_EQ(counter.num_dropped_packets, 0u);

  // Coming back through the packet input it is ignored.
  RtpPacketReceived again;
  ASSERT_TRUE(again.Parse(recovered_.packets[0].data(), recovered_.packets[0].size()));
  again.set_recovered(true);
  EXPECT_FALSE(receiver_.OnRtpPacket(again));
  EXPECT_EQ(receiver_.GetPacketCounter().num_packets, 4u);
  // The other FEC packet finds nothing missing.
  EXPECT_TRUE(Receive(*block.fec[0]));
  EXPECT_EQ(recovered_.packets.size(), 1u);
}

TEST_F(CRsfecReceiverTest, OnePacketBlockIsRebuiltFromFecAlone) {
  ProtectedBlock block = MakeBlock(10, {640}, 255);
  ASSERT_EQ(block.fec.size(), 1u);
  EXPECT_TRUE(Receive(*block.fec[0]));
  ASSERT_EQ(recovered_.packets.size(), 1u);
  EXPECT_EQ(recovered_.packets[0], BytesOf(*block.media[0]));
}

TEST_F(CRsfecReceiverTest, RebuiltPacketsAreHandedOnInOrder) {
  ProtectedBlock block = MakeBlock(200, {500, 510, 520, 530, 540, 550, 560, 570}, 96);
  ASSERT_EQ(block.fec.size(), 3u);
  for (size_t i : {0, 1, 3, 5, 7})
    Receive(*block.media[i]);
  for (const auto& fec : block.fec)
    Receive(*fec);
  ASSERT_EQ(recovered_.packets.size(), 3u);
  EXPECT_EQ(recovered_.packets[0], BytesOf(*block.media[2]));
  EXPECT_EQ(recovered_.packets[1], BytesOf(*block.media[4]));
  EXPECT_EQ(recovered_.packets[2], BytesOf(*block.media[6]));
}

TEST_F(CRsfecReceiverTest, RepeatedFecPacketIsDiscardedFirst) {
  ProtectedBlock block = MakeBlock(0, {300, 400, 500, 600}, 128);
  Receive(*block.media[0]);
  Receive(*block.media[1]);
  EXPECT_TRUE(Receive(*block.fec[0]));
  EXPECT_FALSE(Receive(*block.fec[0]));
  EXPECT_EQ(receiver_.GetPacketCounter().num_fec_packets, 1u);
  EXPECT_EQ(receiver_.GetPacketCounter().num_dropped_packets, 1u);
  // With the repeat in its block the decode would fail; without it the
  // second FEC packet completes the block.
  EXPECT_TRUE(Receive(*block.fec[1]));
  ASSERT_EQ(recovered_.packets.size(), 2u);
  EXPECT_EQ(recovered_.packets[0], BytesOf(*block.media[2]));
  EXPECT_EQ(recovered_.packets[1], BytesOf(*block.media[3]));
}

TEST_F(CRsfecReceiverTest, PacketsOfOtherStreamsAreIgnored) {
  auto other = MakeFullMediaPacket(5, 200, true, RtpPacketMediaType::kVideo, 0xABCDEF);
  EXPECT_FALSE(Receive(*other));
  EXPECT_EQ(receiver_.GetPacketCounter().num_packets, 0u);
}

TEST_F(CRsfecReceiverTest, MediaPacketTooLongForASlotIsTakenButNotProtected) {
  ProtectedBlock block = MakeBlock(40, {300, 1499, 400, 1499}, 255);
  ASSERT_FALSE(block.fec.empty());
  // The mask leaves the two long packets out.
  EXPECT_EQ(block.fec[0]->payload()[9], 0xA0);
  EXPECT_TRUE(Receive(*block.media[1]));
  EXPECT_TRUE(Receive(*block.media[2]));
  for (const auto& fec : block.fec)
    Receive(*fec);
  ASSERT_EQ(recovered_.packets.size(), 1u);
  EXPECT_EQ(recovered_.packets[0], BytesOf(*block.media[0]));
}

TEST_F(CRsfecReceiverTest, UndecodableGroupDoesNotStallNewerGroups) {
  ProtectedBlock first = MakeBlock(0, {300, 400, 500, 600}, 64);
  ProtectedBlock second = MakeBlock(4, {310, 410, 510, 610}, 64);
  ASSERT_EQ(first.fec.size(), 1u);
  ASSERT_EQ(second.fec.size(), 1u);
  // The first block's recovery bytes arrive damaged.
  Bytes damaged = FecPayload(*first.fec[0]);
  for (size_t i = kCRsFecHeaderSize + 1; i < damaged.size(); ++i)
    damaged[i] ^= 0x5A;
  Receive(MakeFecPacket(first.fec[0]->SequenceNumber(), damaged));
  for (size_t i : {0, 1, 3})
    Receive(*first.media[i]);
  EXPECT_TRUE(recovered_.packets.empty());
  for (size_t i : {0, 2, 3})
    Receive(*second.media[i]);
  Receive(MakeFecPacket(second.fec[0]->SequenceNumber() + 1, FecPayload(*second.fec[0])));
  ASSERT_EQ(recovered_.packets.size(), 1u);
  EXPECT_EQ(recovered_.packets[0], BytesOf(*second.media[1]));
}

TEST_F(CRsfecReceiverTest, RandomFecPayloadsNeverGiveForeignPackets) {
  std::mt19937 random(77);
  ProtectedBlock block = MakeBlock(0, {300, 400, 500, 600}, 128);
  const Bytes valid = FecPayload(*block.fec[0]);
  for (int i = 0; i < 3000; ++i) {
    Bytes payload(random() % 1600);
    for (auto& byte : payload)
      byte = static_cast<uint8_t>(random());
    // Most of them claim our stream and a plausible header, so that they
    // reach the decoder.
    if (payload.size() >= kCRsFecHeaderSize + 2 && random() % 4 != 0) {
      std::copy(valid.begin(), valid.begin() + kCRsFecHeaderSize, payload.begin());
      payload[8] = static_cast<uint8_t>(1 + random() % 3);
      WriteBe16(payload.data() + 6, static_cast<uint16_t>(random() % 64));
    }
    receiver_.OnRtpPacket(MakeFecPacket(static_cast<uint16_t>(2000 + i), payload));
    if (i % 3 == 0)
      Receive(*MakeFullMediaPacket(static_cast<uint16_t>(random() % 64), 100 + random() % 900,
                                   false));
  }
  for (const Bytes& packet : recovered_.packets) {
    RtpPacketReceived parsed;
    ASSERT_TRUE(parsed.Parse(packet.data(), packet.size()));
    EXPECT_EQ(parsed.Ssrc(), kMediaSsrc);
  }
}

struct MalformedCase {
  std::string name;
  std::function<void(Bytes*)> mutate;
  bool counted;
  InsertResult result;
};

class CRsfecReceiverMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CRsfecReceiverMalformedTest, IsDroppedAndLosesNothing) {
  const MalformedCase& c = GetParam();
  rtc::ScopedFakeClock clock;
  RecordingRecoveredPacketReceiver recovered;
  CRsfecReceiver receiver(kFecSsrc, kMediaSsrc, &recovered);
  ProtectedBlock block = MakeBlock(300, {300, 1200, 700, 90}, 128);
  ASSERT_EQ(block.fec.size(), 2u);
  Bytes payload = FecPayload(*block.fec[0]);
  c.mutate(&payload);
  receiver.OnRtpPacket(MakeFecPacket(block.fec[0]->SequenceNumber(), payload));
  EXPECT_EQ(receiver.GetPacketCounter().num_fec_packets, c.counted ? 1u : 0u);
  if (c.counted) {
    EXPECT_EQ(receiver.last_insert_result(), c.result);
  }
  for (size_t i : {0, 2, 3})
    receiver.OnRtpPacket(ToReceived(*block.media[i]));
  receiver.OnRtpPacket(ToReceived(*block.fec[1]));
  ASSERT_EQ(recovered.packets.size(), 1u);
  EXPECT_EQ(recovered.packets[0], BytesOf(*block.media[1]));
}

void Resize(Bytes* payload, size_t size) {
  payload->resize(size, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, CRsfecReceiverMalformedTest,
    ::testing::Values(
        MalformedCase{"Payload20", [](Bytes* p) { Resize(p, 20); }, false,
                      InsertResult::kTruncated},
        MalformedCase{"Payload21", [](Bytes* p) { Resize(p, 21); }, true,
                      InsertResult::kTruncated},
        MalformedCase{"ProtectionShorterThanAnRtpHeader", [](Bytes* p) { Resize(p, 23); },
                      true, InsertResult::kCorrupted},
        MalformedCase{"UnknownProtectedSsrc", [](Bytes* p) { WriteBe32(p->data(), 0xBAD); },
                      true, InsertResult::kUnknownSsrc},
        MalformedCase{"MaskPastPayload",
                      [](Bytes* p) {
                        Resize(p, 40);
                        (*p)[8] = 255;
                      },
                      true, InsertResult::kCorrupted},
        MalformedCase{"MaskOf255Bytes", [](Bytes* p) { (*p)[8] = 255; }, true,
                      InsertResult::kBadMask},
        MalformedCase{"MaskOf17Bytes",
                      [](Bytes* p) {
                        (*p)[8] = 17;
                        p->insert(p->begin() + 10, 16, 0xFF);
                      },
                      true, InsertResult::kBadMask},
        MalformedCase{"MaskOfNoPacket", [](Bytes* p) { (*p)[9] = 0; }, true,
                      InsertResult::kBadMask},
        MalformedCase{"ZeroFecCount", [](Bytes* p) { (*p)[4] = 0; }, true,
                      InsertResult::kBadCounts},
        MalformedCase{"FecCountOver128", [](Bytes* p) { (*p)[4] = 129; }, true,
                      InsertResult::kBadCounts},
        MalformedCase{"BlockIndexBelowMediaCount", [](Bytes* p) { (*p)[5] = 3; }, true,
                      InsertResult::kBadBlockIndex},
        MalformedCase{"BlockIndexPastBlock", [](Bytes* p) { (*p)[5] = 6; }, true,
                      InsertResult::kBadBlockIndex},
        MalformedCase{"ProtectionLongerThanSlot",
                      [](Bytes* p) { Resize(p, kCRsFecHeaderSize + 1 + 1501); }, true,
                      InsertResult::kOversize},
        // Decodes, but to bytes that are no packet of the stream; the
        // group is dropped and the intact FEC packet rebuilds the block.
        MalformedCase{"DamagedRecoveryBytes",
                      [](Bytes* p) {
                        for (size_t i = kCRsFecHeaderSize + 1; i < p->size(); ++i)
                          (*p)[i] ^= 0xFF;
                      },
                      true, InsertResult::kFecAdded},
        MalformedCase{"WrongBase", [](Bytes* p) { WriteBe16(p->data() + 6, 9000); }, true,
                      InsertResult::kFecAdded}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

class LineSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override { lines.push_back(message); }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

TEST_F(CRsfecReceiverTest, LogsStatisticsAtFirstRecovery) {
  struct ScopedSink {
    ScopedSink() { rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO); }
    ~ScopedSink() { rtc::LogMessage::RemoveLogToStream(&sink); }
    LineSink sink;
  } scoped;
  // 25 media packets outside the block and 15 FEC packets the header
  // reader refuses, then a block of 60 (5 lost) with 5 FEC: 100 packets, 20
  // FEC, 5 rebuilt when the last FEC packet arrives.
  for (uint16_t seq = 1000; seq < 1025; ++seq)
    Receive(*MakeFullMediaPacket(seq, 100, false));
  for (uint16_t seq = 0; seq < 15; ++seq)
    receiver_.OnRtpPacket(MakeFecPacket(500 + seq, Bytes(21, 0)));
  std::vector<size_t> sizes(60, 200);
  ProtectedBlock block = MakeBlock(0, sizes, 20);
  ASSERT_EQ(block.fec.size(), 5u);
  for (size_t i = 0; i < 60; ++i) {
    if (i % 12 != 3)
      Receive(*block.media[i]);
  }
  for (const auto& fec : block.fec)
    Receive(*fec);
  EXPECT_EQ(recovered_.packets.size(), 5u);
  const LineSink& sink = scoped.sink;
  EXPECT_TRUE(sink.Has(" Fecstats: receiver num_packets=100 num_fec_packets=20 "
                       "num_recovered_packets=5 fec SSRC:"));
  EXPECT_TRUE(sink.Has("Fecstats: receiver ReceivedFecPacketsInPercent:20 fec SSRC:"));
  EXPECT_TRUE(sink.Has("Fecstats: receiver RecoveredMediaPacketsInPercentOfFec:25 fec SSRC:"));
}

}  // namespace
}  // namespace webrtc
