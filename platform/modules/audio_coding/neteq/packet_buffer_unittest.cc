#include "modules/audio_coding/neteq/packet_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace webrtc {
namespace {

AudioPacket MakePacket(uint16_t seq, uint32_t ts) {
  AudioPacket p;
  p.sequence_number = seq;
  p.timestamp = ts;
  p.payload = {1, 2, 3};
  p.duration_samples = 960;
  return p;
}

std::vector<uint16_t> DrainSeqs(AudioPacketBuffer* buffer) {
  std::vector<uint16_t> out;
  while (auto p = buffer->PopNext()) out.push_back(p->sequence_number);
  return out;
}

TEST(PacketBufferTest, OrdersByTimestampAcrossWrap) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> in;
    std::vector<uint16_t> want;
  } cases[] = {
      {"in order", {{1, 0}, {2, 960}, {3, 1920}}, {1, 2, 3}},
      {"reordered", {{3, 1920}, {1, 0}, {2, 960}}, {1, 2, 3}},
      {"timestamp wrap", {{2, 0xFFFFFC40u + 960}, {1, 0xFFFFFC40u}, {3, 960}}, {1, 2, 3}},
      {"sequence wrap, equal timestamps", {{0, 5}, {65535, 5}}, {65535, 0}},
  };
  for (const Case& c : cases) {
    AudioPacketBuffer buffer(10);
    for (auto [seq, ts] : c.in) {
      EXPECT_EQ(AudioPacketBuffer::InsertResult::kOk, buffer.Insert(MakePacket(seq, ts))) << c.name;
    }
    EXPECT_EQ(c.want, DrainSeqs(&buffer)) << c.name;
  }
}

TEST(PacketBufferTest, DuplicateIsRefusedAndKeepsTheFirst) {
  AudioPacketBuffer buffer(10);
  EXPECT_EQ(AudioPacketBuffer::InsertResult::kOk, buffer.Insert(MakePacket(1, 0)));
  EXPECT_EQ(AudioPacketBuffer::InsertResult::kOk, buffer.Insert(MakePacket(2, 960)));
  EXPECT_EQ(AudioPacketBuffer::InsertResult::kDuplicate, buffer.Insert(MakePacket(1, 0)));
  EXPECT_EQ(2u, buffer.NumPackets());
  EXPECT_EQ(1920u, buffer.NumSamples());
}

TEST(PacketBufferTest, FullBufferFlushesBeforeInserting) {
  AudioPacketBuffer buffer(3);
  for (uint16_t i = 0; i < 3; ++i) buffer.Insert(MakePacket(i, i * 960u));
  EXPECT_EQ(AudioPacketBuffer::InsertResult::kFlushed, buffer.Insert(MakePacket(3, 3 * 960)));
  EXPECT_EQ(std::vector<uint16_t>{3}, DrainSeqs(&buffer));
}

TEST(PacketBufferTest, DiscardOlderThanKeepsTheLimitItself) {
  AudioPacketBuffer buffer(10);
  for (uint16_t i = 0; i < 5; ++i) buffer.Insert(MakePacket(i, 0xFFFFF000u + i * 960u));
  EXPECT_EQ(3u, buffer.DiscardOlderThan(0xFFFFF000u + 3 * 960u));
  EXPECT_EQ((std::vector<uint16_t>{3, 4}), DrainSeqs(&buffer));
  EXPECT_EQ(0u, buffer.DiscardOlderThan(0));
  EXPECT_EQ(nullptr, buffer.PeekNext());
}

}  // namespace
}  // namespace webrtc
