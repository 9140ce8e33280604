#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/fec_private_tables_bursty.h"
#include "modules/rtp_rtcp/source/fec_private_tables_random.h"

namespace webrtc {
namespace {

TEST(FecPrivateTablesTest, RandomMasks) {
  struct Case {
    size_t k, m;
    PacketMaskTable want;
  };
  const Case cases[] = {
      {3, 1, {{1, 1, 1}}},
      {4, 2, {{1, 0, 1, 0}, {1, 1, 1, 1}}},
      {6, 3, {{1, 1, 0, 1, 1, 0}, {0, 1, 1, 0, 1, 1}, {1, 0, 1, 1, 0, 1}}},
      {3, 3, {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RandomPacketMasks(c.k, c.m), c.want) << c.k << "x" << c.m;
}

TEST(FecPrivateTablesTest, BurstyMasks) {
  struct Case {
    size_t k, m;
    PacketMaskTable want;
  };
  const Case cases[] = {
      {3, 1, {{1, 1, 1}}},
      {5, 2, {{1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}}},
      {6, 3, {{1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BurstyPacketMasks(c.k, c.m), c.want) << c.k << "x" << c.m;
}

// Every media packet is protected by some FEC packet, at every size.
TEST(FecPrivateTablesTest, EveryPacketCovered) {
  for (size_t k = 1; k <= 48; ++k) {
    for (size_t m = 1; m <= k; ++m) {
      for (const PacketMaskTable& table : {RandomPacketMasks(k, m), BurstyPacketMasks(k, m)}) {
        for (size_t c = 0; c < k; ++c) {
          bool covered = false;
          for (size_t r = 0; r < m; ++r)
            covered = covered || table[r][c];
          ASSERT_TRUE(covered) << k << "x" << m << " column " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace webrtc
