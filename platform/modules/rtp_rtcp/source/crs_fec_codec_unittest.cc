#include "modules/rtp_rtcp/source/crs_fec_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {
namespace {

using InsertResult = CRsFecCodec::InsertResult;

constexpr uint32_t kFecSsrc = 0x0FECF00D;
constexpr uint32_t kMediaSsrc = 0x12345678;

// A whole RTP packet: fixed header, then seeded payload bytes.
std::vector<uint8_t> MakeRtpPacket(uint16_t seq_num, uint32_t ssrc, size_t size, uint32_t seed) {
  std::vector<uint8_t> packet(size);
  std::mt19937 random(seed * 65537u + seq_num);
  for (auto& byte : packet)
    byte = static_cast<uint8_t>(random());
  packet[0] = 0x80;
  packet[1] = 96;
  WriteBe16(&packet[2], seq_num);
  WriteBe32(&packet[4], 90u * seq_num);
  WriteBe32(&packet[8], ssrc);
  return packet;
}

rtc::CopyOnWriteBuffer MakeSourceUnit(const std::vector<uint8_t>& rtp) {
  std::vector<uint8_t> unit(rtp.size() + 2);
  WriteBe16(unit.data(), static_cast<uint16_t>(rtp.size()));
  memcpy(unit.data() + 2, rtp.data(), rtp.size());
  return rtc::CopyOnWriteBuffer(unit.data(), unit.size());
}

struct Block {
  CRsFecCodec::PacketList media;
  std::vector<rtc::CopyOnWriteBuffer> fec;
  int result = 0;
};

// Source units of the given RTP sizes on the given sequence numbers.
CRsFecCodec::PacketList MakeMedia(const std::vector<uint16_t>& seq_nums,
                                  const std::vector<size_t>& rtp_sizes,
                                  uint32_t rtp_ssrc = kMediaSsrc) {
  CRsFecCodec::PacketList media;
  for (size_t i = 0; i < seq_nums.size(); ++i) {
    auto packet = std::make_unique<CRsFecPacket>();
    packet->seq_num = seq_nums[i];
    packet->data =
        MakeSourceUnit(MakeRtpPacket(seq_nums[i], rtp_ssrc, rtp_sizes[i % rtp_sizes.size()], 7));
    media.push_back(std::move(packet));
  }
  return media;
}

std::vector<uint16_t> Consecutive(uint16_t first, size_t count) {
  std::vector<uint16_t> seq_nums;
  for (size_t i = 0; i < count; ++i)
    seq_nums.push_back(static_cast<uint16_t>(first + i));
  return seq_nums;
}

Block Encode(CRsFecCodec* encoder, CRsFecCodec::PacketList media, int factor) {
  Block block;
  block.media = std::move(media);
  std::list<CRsFecPacket*> fec_packets;
  block.result = encoder->EncodeFec(block.media, factor, 0, false, 0, &fec_packets);
  for (CRsFecPacket* packet : fec_packets)
    block.fec.push_back(packet->data);
  return block;
}

class CRsFecCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    encoder_ = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, true);
    decoder_ = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, false);
    ASSERT_NE(encoder_, nullptr);
    ASSERT_NE(decoder_, nullptr);
  }

  InsertResult Media(const CRsFecPacket& packet) {
    CRsFecReceivedPacket received;
    received.ssrc = kMediaSsrc;
    received.seq_num = packet.seq_num;
    received.is_fec = false;
    received.data = packet.data;
    return decoder_->DecodeFec(received, &recovered_);
  }

  InsertResult Fec(const rtc::CopyOnWriteBuffer& payload, uint16_t fec_seq_num) {
    CRsFecReceivedPacket received;
    received.ssrc = kFecSsrc;
    received.seq_num = fec_seq_num;
    received.is_fec = true;
    received.data = payload;
    return decoder_->DecodeFec(received, &recovered_);
  }

  const CRsFecRecoveredPacket* Find(uint16_t seq_num) const {
    for (const auto& packet : recovered_)
      if (packet->seq_num == seq_num)
        return packet.get();
    return nullptr;
  }

  size_t NumRebuilt() const {
    return std::count_if(recovered_.begin(), recovered_.end(),
                         [](const auto& packet) { return packet->was_recovered; });
  }

  std::unique_ptr<CRsFecCodec> encoder_;
  std::unique_ptr<CRsFecCodec> decoder_;
  CRsFecCodec::RecoveredPacketList recovered_;
  uint16_t next_fec_seq_num_ = 1000;
};

struct FecCountCase {
  int num_media;
  int factor;
  int num_important;
  bool unequal;
  int expected;
};

TEST(CRsFecCodecFecCountTest, FollowsProtectionFactor) {
  const FecCountCase cases[] = {
      {10, 26, 0, false, 1},   {10, 10, 0, false, 0},  {3, 16, 0, false, 1},
      {128, 255, 0, false, 128}, {3, 15, 0, false, 0},  {1, 255, 0, false, 1},
      {100, 76, 0, false, 30}, {10, 77, 0, false, 3},  {20, 0, 0, false, 0},
      {10, 26, 2, true, 0},    {10, 26, 40, true, 4},  {64, 128, 0, false, 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CRsFecCodec::FecCount(c.num_media, c.factor, c.num_important, c.unequal),
              c.expected)
        << c.num_media << " packets, factor " << c.factor;
  }
  auto encoder = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, true);
  for (const auto& c : cases) {
    if (c.unequal)
      continue;
    Block block = Encode(encoder.get(), MakeMedia(Consecutive(500, c.num_media), {100}),
                         c.factor);
    EXPECT_EQ(block.result, 0);
    EXPECT_EQ(block.fec.size(), static_cast<size_t>(c.expected))
        << c.num_media << " packets, factor " << c.factor;
  }
}

struct MaskCase {
  std::vector<uint16_t> seq_nums;
  std::vector<uint8_t> mask;
};

TEST_F(CRsFecCodecTest, MaskAndHeaderFollowSequenceNumbers) {
  const MaskCase cases[] = {
      {{100, 101, 103, 104}, {0xD8}},
      {{65534, 65535, 0, 1}, {0xF0}},
      {{7}, {0x80}},
      {Consecutive(20, 10), {0xFF, 0xC0}},
      {{0, 127}, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
      {{65500, 65510, 3}, {0x80, 0x20, 0, 0, 0x01}},
  };
  const std::vector<size_t> sizes = {40, 300, 1100, 77};
  for (const auto& c : cases) {
    Block block = Encode(encoder_.get(), MakeMedia(c.seq_nums, sizes), 255);
    ASSERT_EQ(block.result, 0);
    const size_t n = c.seq_nums.size();
    size_t longest = 0;
    for (const auto& packet : block.media)
      longest = std::max(longest, packet->data.size());
    ASSERT_EQ(block.fec.size(), static_cast<size_t>(CRsFecCodec::FecCount(n, 255, 0, false)));
    for (size_t i = 0; i < block.fec.size(); ++i) {
      const uint8_t* data = block.fec[i].cdata();
      EXPECT_EQ(block.fec[i].size(), 9 + c.mask.size() + longest);
      EXPECT_EQ(ReadBe32(data), kMediaSsrc);
      EXPECT_EQ(data[4], block.fec.size());
      EXPECT_EQ(data[5], n + i);
      EXPECT_EQ(ReadBe16(data + 6), c.seq_nums.front());
      EXPECT_EQ(data[8], c.mask.size());
      EXPECT_EQ(std::vector<uint8_t>(data + 9, data + 9 + c.mask.size()), c.mask);
    }
  }
}

TEST_F(CRsFecCodecTest, RefusesBlocksItCannotCarry) {
  std::list<CRsFecPacket*> fec_packets;
  // Sequence numbers 128 apart do not fit one mask.
  EXPECT_EQ(encoder_->EncodeFec(MakeMedia({10, 11, 138}, {100}), 255, 0, false, 0, &fec_packets),
            -1);
  // Out of order or repeated sequence numbers.
  EXPECT_EQ(encoder_->EncodeFec(MakeMedia({10, 9}, {100}), 255, 0, false, 0, &fec_packets), -1);
  EXPECT_EQ(encoder_->EncodeFec(MakeMedia({10, 10}, {100}), 255, 0, false, 0, &fec_packets), -1);
  // More than 128 packets.
  EXPECT_EQ(encoder_->EncodeFec(MakeMedia(Consecutive(0, 129), {100}), 255, 0, false, 0,
                                &fec_packets),
            -1);
  // A unit too short for an RTP header, and one whose length prefix lies.
  CRsFecCodec::PacketList media = MakeMedia({1, 2}, {100});
  media.front()->data = rtc::CopyOnWriteBuffer(std::string("\x00\x0b" "0123456789a", 13));
  EXPECT_EQ(encoder_->EncodeFec(media, 255, 0, false, 0, &fec_packets), -1);
  media.front()->data = rtc::CopyOnWriteBuffer(std::string("\x00\x20" "0123456789abcdef", 18));
  EXPECT_EQ(encoder_->EncodeFec(media, 255, 0, false, 0, &fec_packets), -1);
  EXPECT_TRUE(fec_packets.empty());
  // A receiver's codec has no encode buffer.
  EXPECT_EQ(decoder_->EncodeFec(MakeMedia({1, 2}, {100}), 255, 0, false, 0, &fec_packets), -1);
  EXPECT_TRUE(fec_packets.empty());
}

struct RoundTripCase {
  const char* name;
  std::vector<uint16_t> seq_nums;
  std::vector<size_t> rtp_sizes;
  int factor;
  // Indexes into media then FEC packets (media count + i is FEC packet i).
  std::vector<size_t> lost;
  bool fec_first;
};

std::vector<size_t> SeededLoss(size_t total, size_t count, uint32_t seed) {
  std::vector<size_t> all(total);
  for (size_t i = 0; i < total; ++i)
    all[i] = i;
  std::mt19937 random(seed);
  std::shuffle(all.begin(), all.end(), random);
  all.resize(count);
  return all;
}

TEST_F(CRsFecCodecTest, RoundTripRebuildsIdenticalBytes) {
  const RoundTripCase cases[] = {
      {"one loss, parity", Consecutive(10, 10), {100, 1000, 12, 333}, 26, {3}, false},
      {"three media lost", Consecutive(10, 10), {500}, 77, {0, 5, 9}, false},
      {"media and fec lost", Consecutive(10, 10), {200, 900}, 77, {1, 10, 7}, false},
      {"fec before media", Consecutive(10, 10), {200, 900}, 77, {2, 4, 6}, true},
      {"wrap", Consecutive(65530, 12), {1200, 60}, 64, {4, 5, 6}, false},
      {"gaps", {100, 101, 103, 104, 110}, {640}, 128, {0, 2, 4}, false},
      {"one packet", {4242}, {1000}, 255, {0}, false},
      {"all media of a full block", Consecutive(300, 128), {1100, 180}, 255,
       SeededLoss(128, 128, 1), false},
      {"k100 m30", Consecutive(65500, 100), {1294}, 76, SeededLoss(130, 30, 2), false},
      {"k100 m30 fec first", Consecutive(2000, 100), {1294, 12, 700}, 76, SeededLoss(130, 30, 3),
       true},
      {"largest unit", Consecutive(7, 4), {1498, 12}, 128, {0, 1}, false},
      {"no loss", Consecutive(7, 4), {300}, 128, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    decoder_->ResetState(&recovered_);
    Block block = Encode(encoder_.get(), MakeMedia(c.seq_nums, c.rtp_sizes), c.factor);
    ASSERT_EQ(block.result, 0);
    const size_t n = block.media.size();
    ASSERT_LE(c.lost.size(), block.fec.size());
    std::set<size_t> lost(c.lost.begin(), c.lost.end());
    auto send_media = [&] {
      size_t j = 0;
      for (const auto& packet : block.media)
        if (!lost.count(j++)) {
          // With FEC first, packets still on their way may be rebuilt first.
          const InsertResult result = Media(*packet);
          EXPECT_TRUE(result == InsertResult::kMediaInserted ||
                      (c.fec_first && result == InsertResult::kMediaDuplicate));
        }
    };
    auto send_fec = [&] {
      for (size_t i = 0; i < block.fec.size(); ++i)
        if (!lost.count(n + i))
          Fec(block.fec[i], next_fec_seq_num_++);
    };
    if (c.fec_first) {
      send_fec();
      send_media();
    } else {
      send_media();
      send_fec();
    }
    size_t j = 0;
    for (const auto& packet : block.media) {
      const CRsFecRecoveredPacket* held = Find(packet->seq_num);
      ASSERT_NE(held, nullptr) << "seq " << packet->seq_num;
      EXPECT_EQ(held->data, packet->data) << "seq " << packet->seq_num;
      EXPECT_EQ(held->ssrc, kMediaSsrc);
      if (lost.count(j) == 1 || !c.fec_first) {
        EXPECT_EQ(held->was_recovered, lost.count(j) == 1);
        EXPECT_EQ(held->returned, lost.count(j) == 0);
      }
      ++j;
    }
    size_t lost_media = std::count_if(lost.begin(), lost.end(), [&](size_t k) { return k < n; });
    if (c.fec_first)
      EXPECT_GE(NumRebuilt(), lost_media);
    else
      EXPECT_EQ(NumRebuilt(), lost_media);
    EXPECT_TRUE(decoder_->protection_groups().empty());
  }
}

TEST_F(CRsFecCodecTest, OnePacketBlockRebuiltFromFecAlone) {
  Block block = Encode(encoder_.get(), MakeMedia({777}, {900}), 26);
  ASSERT_EQ(block.fec.size(), 1u);
  // The FEC payload carries the whole source unit.
  EXPECT_EQ(block.fec[0].size(), 9 + 1 + block.media.front()->data.size());
  EXPECT_EQ(Fec(block.fec[0], 1), InsertResult::kFecAdded);
  ASSERT_EQ(recovered_.size(), 1u);
  EXPECT_EQ(recovered_.front()->seq_num, 777);
  EXPECT_EQ(recovered_.front()->data, block.media.front()->data);
  EXPECT_TRUE(recovered_.front()->was_recovered);
  EXPECT_FALSE(recovered_.front()->returned);
}

TEST_F(CRsFecCodecTest, OversizeMediaPacketIsLeftUnprotected) {
  // The second unit (1600 bytes) cannot fit a block: it becomes a gap.
  Block block = Encode(encoder_.get(), MakeMedia(Consecutive(50, 4), {300, 1598, 900, 40}), 128);
  ASSERT_EQ(block.result, 0);
  ASSERT_EQ(block.fec.size(), 2u);
  for (const auto& fec : block.fec) {
    EXPECT_EQ(fec.cdata()[5] >= 3, true);
    EXPECT_EQ(fec.cdata()[8], 1);
    EXPECT_EQ(fec.cdata()[9], 0xB0);  // 50, 52, 53
    EXPECT_EQ(fec.size(), 9 + 1 + 902u);
  }
  auto it = block.media.begin();
  const CRsFecPacket& first = **it++;
  const CRsFecPacket& oversize = **it++;
  const CRsFecPacket& third = **it++;
  // A held oversize packet is kept but never copied into a block.
  EXPECT_EQ(Media(oversize), InsertResult::kMediaInserted);
  EXPECT_EQ(Media(**it), InsertResult::kMediaInserted);
  Fec(block.fec[0], 1);
  Fec(block.fec[1], 2);
  ASSERT_NE(Find(first.seq_num), nullptr);
  ASSERT_NE(Find(third.seq_num), nullptr);
  EXPECT_EQ(Find(first.seq_num)->data, first.data);
  EXPECT_EQ(Find(third.seq_num)->data, third.data);

  // Only oversize units: nothing to protect, nothing sent.
  Block none = Encode(encoder_.get(), MakeMedia({1, 2}, {1499}), 255);
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(none.fec.empty());
}

TEST_F(CRsFecCodecTest, SixthGroupPushesOutTheOldest) {
  std::vector<Block> blocks;
  for (int b = 0; b < 6; ++b) {
    // Four packets with one FEC packet; two lost, so no group can finish.
    blocks.push_back(Encode(encoder_.get(), MakeMedia(Consecutive(100 + 10 * b, 4), {200}), 26));
    ASSERT_EQ(blocks.back().fec.size(), 1u);
    auto it = blocks.back().media.begin();
    Media(**it++);
    Media(**it++);
    EXPECT_EQ(Fec(blocks.back().fec[0], 10 + b), InsertResult::kFecAdded);
  }
  ASSERT_EQ(decoder_->protection_groups().size(), 5u);
  EXPECT_EQ(decoder_->protection_groups().front().base_seq_num, 110);
  // The pushed-out block can no longer be completed...
  Media(**std::next(blocks[0].media.begin(), 2));
  EXPECT_EQ(Find(103), nullptr);
  // ...while the next one still can.
  Media(**std::next(blocks[1].media.begin(), 2));
  ASSERT_NE(Find(113), nullptr);
  EXPECT_EQ(Find(113)->data, (*std::next(blocks[1].media.begin(), 3))->data);
  EXPECT_EQ(decoder_->protection_groups().size(), 4u);
}

TEST_F(CRsFecCodecTest, BigGapResetsState) {
  for (uint16_t seq = 0; seq < 128; ++seq) {
    auto packet = MakeMedia({seq}, {100});
    Media(*packet.front());
  }
  Block block = Encode(encoder_.get(), MakeMedia(Consecutive(200, 4), {200}), 26);
  Fec(block.fec[0], 1);
  ASSERT_EQ(recovered_.size(), 128u);
  ASSERT_EQ(decoder_->protection_groups().size(), 1u);
  // Within 128 of the newest: kept (and the oldest trimmed).
  auto near = MakeMedia({250}, {100});
  Media(*near.front());
  EXPECT_EQ(recovered_.size(), 128u);
  EXPECT_EQ(decoder_->protection_groups().size(), 1u);
  auto far = MakeMedia({5000}, {100});
  Media(*far.front());
  ASSERT_EQ(recovered_.size(), 1u);
  EXPECT_EQ(recovered_.front()->seq_num, 5000);
  EXPECT_TRUE(decoder_->protection_groups().empty());
}

TEST_F(CRsFecCodecTest, OldIncompleteGroupIsDropped) {
  Block block = Encode(encoder_.get(), MakeMedia(Consecutive(10, 4), {200}), 26);
  Media(*block.media.front());
  Fec(block.fec[0], 1);
  ASSERT_EQ(decoder_->protection_groups().size(), 1u);
  auto later = MakeMedia({static_cast<uint16_t>(10 + 16384)}, {100});
  Media(*later.front());
  EXPECT_TRUE(decoder_->protection_groups().empty());
}

TEST_F(CRsFecCodecTest, DuplicateFecPacketsAreDiscarded) {
  Block block = Encode(encoder_.get(), MakeMedia(Consecutive(10, 6), {200, 800}), 90);
  ASSERT_EQ(block.fec.size(), 2u);
  auto it = block.media.begin();
  ++it;
  ++it;
  while (it != block.media.end())
    Media(**it++);
  EXPECT_EQ(Fec(block.fec[0], 1), InsertResult::kFecAdded);
  // The same packet again, and a forged one on the same block index.
  EXPECT_EQ(Fec(block.fec[0], 1), InsertResult::kDuplicateFec);
  rtc::CopyOnWriteBuffer forged = block.fec[1];
  forged.MutableData()[5] = block.fec[0].cdata()[5];
  EXPECT_EQ(Fec(forged, 2), InsertResult::kDuplicateFec);
  EXPECT_EQ(NumRebuilt(), 0u);
  EXPECT_EQ(Fec(block.fec[1], 3), InsertResult::kFecAdded);
  ASSERT_EQ(NumRebuilt(), 2u);
  EXPECT_EQ(Find(10)->data, block.media.front()->data);
  EXPECT_EQ(Find(11)->data, (*std::next(block.media.begin()))->data);
}

struct TamperCase {
  const char* name;
  size_t offset;
  std::vector<uint8_t> xor_bytes;
  bool rebuilt;
};

// With one FEC packet the recovery block is the XOR of the source blocks, so
// a change to its bytes is the same change to the rebuilt unit.
TEST_F(CRsFecCodecTest, RebuiltPacketIsChecked) {
  const TamperCase cases[] = {
      {"untouched", 0, {}, true},
      {"length beyond the block", 0, {0xFF, 0x00}, false},
      {"length one past the protected bytes", 0, {0x00, 0x00}, false},
      {"length below an RTP header", 0, {0x00, 0x00}, false},
      {"other ssrc", 12, {0x01}, false},
      {"other sequence number", 5, {0x02}, false},
      {"payload byte", 40, {0x5A}, true},
  };
  uint16_t base = 1000;
  for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
    const TamperCase& c = cases[k];
    SCOPED_TRACE(c.name);
    decoder_->ResetState(&recovered_);
    base = static_cast<uint16_t>(base + 10);
    Block block = Encode(encoder_.get(), MakeMedia(Consecutive(base, 2), {300, 500}), 26);
    ASSERT_EQ(block.fec.size(), 1u);
    rtc::CopyOnWriteBuffer fec = block.fec[0];
    uint8_t* payload = fec.MutableData() + 10;
    const CRsFecPacket& lost = **std::next(block.media.begin());
    const uint16_t true_length = ReadBe16(lost.data.cdata());
    for (size_t i = 0; i < c.xor_bytes.size(); ++i)
      payload[c.offset + i] ^= c.xor_bytes[i];
    std::string name = c.name;
    if (name == "length one past the protected bytes" || name == "length below an RTP header") {
      const uint16_t wanted = name == "length below an RTP header"
                                  ? 11
                                  : static_cast<uint16_t>(fec.size() - 10 - 2 + 1);
      const uint16_t delta = true_length ^ wanted;
      payload[0] ^= static_cast<uint8_t>(delta >> 8);
      payload[1] ^= static_cast<uint8_t>(delta);
    }
    Media(*block.media.front());
    Fec(fec, 1);
    const CRsFecRecoveredPacket* rebuilt = Find(lost.seq_num);
    if (c.rebuilt) {
      ASSERT_NE(rebuilt, nullptr);
      EXPECT_EQ(rebuilt->data.size(), lost.data.size());
    } else {
      EXPECT_EQ(rebuilt, nullptr);
      EXPECT_EQ(NumRebuilt(), 0u);
    }
    EXPECT_TRUE(decoder_->protection_groups().empty());
  }
}

TEST_F(CRsFecCodecTest, RebuiltPacketOfAnotherStreamIsDropped) {
  // The units carry another SSRC than the one the header names.
  Block block =
      Encode(encoder_.get(), MakeMedia(Consecutive(10, 3), {300}, /*rtp_ssrc=*/0xBADBAD), 26);
  ASSERT_EQ(block.fec.size(), 1u);
  Media(*block.media.front());
  Media(*block.media.back());
  Fec(block.fec[0], 1);
  EXPECT_EQ(NumRebuilt(), 0u);
  EXPECT_TRUE(decoder_->protection_groups().empty());
}

TEST_F(CRsFecCodecTest, FailedGroupDoesNotStallNewerGroups) {
  Block older = Encode(encoder_.get(), MakeMedia(Consecutive(10, 2), {300}), 26);
  Block newer = Encode(encoder_.get(), MakeMedia(Consecutive(20, 2), {300}), 26);
  // The older group's FEC is garbage of the right shape.
  rtc::CopyOnWriteBuffer garbage = older.fec[0];
  for (size_t i = 10; i < garbage.size(); ++i)
    garbage.MutableData()[i] ^= static_cast<uint8_t>(i * 31 + 7);
  Media(*older.media.front());
  Fec(garbage, 1);
  EXPECT_TRUE(decoder_->protection_groups().empty());
  Media(*newer.media.front());
  Fec(newer.fec[0], 2);
  ASSERT_NE(Find(21), nullptr);
  EXPECT_EQ(Find(21)->data, newer.media.back()->data);
  EXPECT_EQ(Find(11), nullptr);
}

struct MalformedCase {
  const char* name;
  // Changes a valid FEC payload of a 4-packet block with 2 FEC packets.
  std::function<void(std::vector<uint8_t>*)> mutate;
  InsertResult expected;
};

std::vector<uint8_t> WithMask(const std::vector<uint8_t>& fec, size_t mask_size, uint8_t fill,
                              size_t protection_length) {
  std::vector<uint8_t> out(fec.begin(), fec.begin() + 9);
  out[8] = static_cast<uint8_t>(mask_size);
  out.insert(out.end(), mask_size, fill);
  out.insert(out.end(), protection_length, 0x33);
  return out;
}

TEST_F(CRsFecCodecTest, MalformedFecPacketsAreDropped) {
  const MalformedCase cases[] = {
      {"21 bytes", [](auto* p) { p->resize(21); }, InsertResult::kTruncated},
      {"22 bytes", [](auto* p) { p->resize(22); }, InsertResult::kCorrupted},
      {"empty", [](auto* p) { p->clear(); }, InsertResult::kTruncated},
      {"unknown ssrc", [](auto* p) { (*p)[0] ^= 1; }, InsertResult::kUnknownSsrc},
      {"mask past the payload",
       [](auto* p) {
         p->resize(100);
         (*p)[8] = 255;
       },
       InsertResult::kCorrupted},
      {"mask of 0 bytes", [](auto* p) { *p = WithMask(*p, 0, 0, 100); }, InsertResult::kBadMask},
      {"mask of 17 bytes", [](auto* p) { *p = WithMask(*p, 17, 0xFF, 100); },
       InsertResult::kBadMask},
      {"mask of 255 bytes", [](auto* p) { *p = WithMask(*p, 255, 0xFF, 1500); },
       InsertResult::kBadMask},
      {"mask of zeros", [](auto* p) { (*p)[9] = 0; }, InsertResult::kBadMask},
      {"fec count 0", [](auto* p) { (*p)[4] = 0; }, InsertResult::kBadCounts},
      {"fec count 129", [](auto* p) { (*p)[4] = 129; }, InsertResult::kBadCounts},
      {"128 media and 200 fec",
       [](auto* p) {
         *p = WithMask(*p, 16, 0xFF, 100);
         (*p)[4] = 200;
         (*p)[5] = 130;
       },
       InsertResult::kBadCounts},
      {"block index below N", [](auto* p) { (*p)[5] = 3; }, InsertResult::kBadBlockIndex},
      {"block index N + R", [](auto* p) { (*p)[5] = 6; }, InsertResult::kBadBlockIndex},
      {"block index 255", [](auto* p) { (*p)[5] = 255; }, InsertResult::kBadBlockIndex},
      {"protection longer than a block",
       [](auto* p) { p->resize(9 + 1 + kCRsFecBlockSize + 1, 0x44); }, InsertResult::kOversize},
      {"protection of 13 bytes", [](auto* p) { p->resize(9 + 1 + 13); },
       InsertResult::kCorrupted},
      {"protection of a whole block", [](auto* p) { p->resize(9 + 1 + kCRsFecBlockSize, 0); },
       InsertResult::kFecAdded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    decoder_->ResetState(&recovered_);
    Block block = Encode(encoder_.get(), MakeMedia(Consecutive(10, 4), {300, 200}), 128);
    ASSERT_EQ(block.fec.size(), 2u);
    std::vector<uint8_t> bytes(block.fec[0].cdata(), block.fec[0].cdata() + block.fec[0].size());
    c.mutate(&bytes);
    auto it = block.media.begin();
    Media(**it++);
    Media(**it++);
    EXPECT_EQ(Fec(rtc::CopyOnWriteBuffer(bytes.data(), bytes.size()), 1), c.expected);
    EXPECT_EQ(NumRebuilt(), 0u);
    // Bad input loses nothing: the block is still rebuilt from good packets.
    Fec(block.fec[0], 2);
    Fec(block.fec[1], 3);
    ASSERT_EQ(NumRebuilt(), 2u);
    EXPECT_EQ(Find(12)->data, (*std::next(block.media.begin(), 2))->data);
    EXPECT_EQ(Find(13)->data, block.media.back()->data);
  }
}

TEST_F(CRsFecCodecTest, FecPacketDisagreeingWithItsBlockIsKeptApart) {
  Block block = Encode(encoder_.get(), MakeMedia(Consecutive(10, 4), {300}), 128);
  ASSERT_EQ(block.fec.size(), 2u);
  Media(*block.media.front());
  EXPECT_EQ(Fec(block.fec[0], 1), InsertResult::kFecAdded);
  // A longer payload cannot belong to the same block: it is kept apart and
  // does not spoil the real block.
  rtc::CopyOnWriteBuffer longer = block.fec[1];
  longer.AppendData("x", 1);
  EXPECT_EQ(Fec(longer, 2), InsertResult::kFecAdded);
  EXPECT_EQ(decoder_->protection_groups().size(), 2u);
  EXPECT_EQ(Fec(block.fec[1], 3), InsertResult::kFecAdded);
  EXPECT_EQ(NumRebuilt(), 0u);
  Media(**std::next(block.media.begin()));
  ASSERT_EQ(NumRebuilt(), 2u);
  EXPECT_EQ(Find(12)->data, (*std::next(block.media.begin(), 2))->data);
  EXPECT_EQ(Find(13)->data, block.media.back()->data);
}

TEST_F(CRsFecCodecTest, FecForCompleteBlockMakesNoGroup) {
  Block block = Encode(encoder_.get(), MakeMedia(Consecutive(10, 4), {300}), 128);
  for (const auto& packet : block.media)
    EXPECT_EQ(Media(*packet), InsertResult::kMediaInserted);
  EXPECT_EQ(Media(*block.media.front()), InsertResult::kMediaDuplicate);
  EXPECT_EQ(Fec(block.fec[0], 1), InsertResult::kFecNothingMissing);
  EXPECT_TRUE(decoder_->protection_groups().empty());
}

TEST_F(CRsFecCodecTest, MediaOfAnotherStreamIsIgnored) {
  CRsFecReceivedPacket received;
  received.ssrc = kMediaSsrc + 1;
  received.seq_num = 5;
  received.data = MakeSourceUnit(MakeRtpPacket(5, kMediaSsrc + 1, 100, 1));
  EXPECT_EQ(decoder_->DecodeFec(received, &recovered_), InsertResult::kUnknownSsrc);
  EXPECT_TRUE(recovered_.empty());
}

TEST_F(CRsFecCodecTest, RecoveredListStaysSortedAndBounded) {
  std::vector<uint16_t> seq_nums;
  for (int i = 0; i < 300; ++i)
    seq_nums.push_back(static_cast<uint16_t>(65400 + i));
  std::mt19937 random(5);
  // Mild reordering within windows of 8.
  for (size_t i = 0; i + 8 <= seq_nums.size(); i += 8)
    std::shuffle(seq_nums.begin() + i, seq_nums.begin() + i + 8, random);
  for (uint16_t seq : seq_nums) {
    auto packet = MakeMedia({seq}, {60});
    Media(*packet.front());
    ASSERT_LE(recovered_.size(), kCRsFecMaxRecoveredPackets);
  }
  uint16_t previous = recovered_.front()->seq_num;
  for (auto it = std::next(recovered_.begin()); it != recovered_.end(); ++it) {
    EXPECT_EQ(static_cast<uint16_t>((*it)->seq_num - previous), 1);
    previous = (*it)->seq_num;
  }
}

}  // namespace
}  // namespace webrtc
