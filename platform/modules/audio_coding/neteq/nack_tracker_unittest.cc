#include "modules/audio_coding/neteq/nack_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace webrtc {
namespace {

constexpr int kRate = 48000;
constexpr uint32_t kPacketSamples = 960;  // 20 ms

uint32_t Ts(uint16_t seq) { return 1000u + seq * kPacketSamples; }

TEST(NackTrackerTest, MissingPacketsWithReorderingAndWrap) {
  struct Case {
    const char* name;
    std::vector<uint16_t> received;
    std::vector<uint16_t> missing;
  } cases[] = {
      {"in order", {1, 2, 3, 4}, {}},
      {"one gap", {1, 2, 5}, {3, 4}},
      {"reordered fills the gap", {1, 3, 2}, {}},
      {"late one fills part", {1, 5, 3}, {2, 4}},
      {"duplicate", {1, 3, 3}, {2}},
      {"older than the first", {10, 12, 8}, {11}},
      {"sequence wrap", {65533, 65534, 1}, {65535, 0}},
      {"wrap, then reordered", {65533, 1, 0, 65534}, {65535}},
  };
  for (const Case& c : cases) {
    NackTracker nack(kRate);
    for (uint16_t seq : c.received) nack.UpdateLastReceivedPacket(seq, Ts(seq));
    EXPECT_EQ(c.missing, nack.MissingPackets()) << c.name;
    EXPECT_EQ(c.missing, nack.GetNackList(0)) << c.name;
  }
}

TEST(NackTrackerTest, RequestsOnlyWhatCanArriveInTime) {
  NackTracker nack(kRate);
  nack.UpdateLastReceivedPacket(9, Ts(9));
  nack.UpdateLastDecodedPacket(9, Ts(9));
  nack.UpdateLastReceivedPacket(14, Ts(14));
  // 11, 12 and 13 play 40, 60 and 80 ms after packet 9.
  EXPECT_EQ((std::vector<uint16_t>{10, 11, 12, 13}), nack.GetNackList(0));
  EXPECT_EQ((std::vector<uint16_t>{12, 13}), nack.GetNackList(50));
  EXPECT_EQ((std::vector<uint16_t>{}), nack.GetNackList(100));
  // 20 ms of play-out without a new packet.
  nack.UpdateLastDecodedPacket(9, Ts(9));
  nack.UpdateLastDecodedPacket(9, Ts(9));
  EXPECT_EQ((std::vector<uint16_t>{13}), nack.GetNackList(50));
  // Decoding moves past what it decoded (10 was concealed).
  nack.UpdateLastDecodedPacket(11, Ts(11));
  EXPECT_EQ((std::vector<uint16_t>{12, 13}), nack.GetNackList(0));
  EXPECT_EQ((std::vector<uint16_t>{13}), nack.GetNackList(20));
}

TEST(NackTrackerTest, OlderDecodedPacketCountsAsTimePassing) {
  NackTracker nack(kRate);
  nack.UpdateLastReceivedPacket(10, Ts(10));
  nack.UpdateLastDecodedPacket(10, Ts(10));
  nack.UpdateLastReceivedPacket(13, Ts(13));  // 11 at 20 ms, 12 at 40 ms
  EXPECT_EQ((std::vector<uint16_t>{11, 12}), nack.GetNackList(15));
  // Going back is the caller's fault; it must not stop play-out.
  nack.UpdateLastDecodedPacket(8, Ts(8));
  EXPECT_EQ((std::vector<uint16_t>{12}), nack.GetNackList(15));
  EXPECT_EQ((std::vector<uint16_t>{11, 12}), nack.MissingPackets());
}

TEST(NackTrackerTest, ListIsBounded) {
  NackTracker nack(kRate);
  EXPECT_FALSE(nack.SetMaxNackListSize(0));
  EXPECT_FALSE(nack.SetMaxNackListSize(NackTracker::kNackListSizeLimit + 1));
  ASSERT_TRUE(nack.SetMaxNackListSize(5));
  nack.UpdateLastReceivedPacket(0, Ts(0));
  nack.UpdateLastReceivedPacket(20, Ts(20));
  EXPECT_EQ((std::vector<uint16_t>{15, 16, 17, 18, 19}), nack.MissingPackets());
  // Later gaps push the oldest out.
  nack.UpdateLastReceivedPacket(23, Ts(23));
  EXPECT_EQ((std::vector<uint16_t>{18, 19, 21, 22}), nack.MissingPackets());
}

TEST(NackTrackerTest, HugeJumpKeepsAtMostTheLimit) {
  NackTracker nack(kRate);
  nack.UpdateLastReceivedPacket(0, Ts(0));
  nack.UpdateLastReceivedPacket(30000, Ts(30000));
  const std::vector<uint16_t> missing = nack.MissingPackets();
  ASSERT_EQ(NackTracker::kNackListSizeLimit, missing.size());
  EXPECT_EQ(30000 - NackTracker::kNackListSizeLimit, missing.front());
  EXPECT_EQ(29999, missing.back());
}

TEST(NackTrackerTest, ResetForgetsEverything) {
  NackTracker nack(kRate);
  nack.UpdateLastReceivedPacket(1, Ts(1));
  nack.UpdateLastReceivedPacket(5, Ts(5));
  nack.Reset();
  EXPECT_TRUE(nack.MissingPackets().empty());
  nack.UpdateLastReceivedPacket(100, Ts(100));
  EXPECT_TRUE(nack.MissingPackets().empty());
}

}  // namespace
}  // namespace webrtc
