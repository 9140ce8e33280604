#include "rtc_base/numerics/sequence_number_util.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

TEST(SeqNumUtilTest, AheadOfTable) {
  struct Row {
    uint16_t a, b;
    bool ahead;
  };
  const Row rows[] = {
      {1, 0, true},
      {0, 1, false},
      {0, 65535, true},
      {65535, 0, false},
      {5, 5, false},
      {32767, 0, true},
      {0, 32767, false},
      // Exactly half apart: the larger value counts as ahead, never both.
      {32768, 0, true},
      {0, 32768, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(AheadOf<uint16_t>(row.a, row.b), row.ahead) << row.a << " " << row.b;
  EXPECT_TRUE(AheadOrAt<uint16_t>(7, 7));
  EXPECT_EQ(ForwardDiff<uint16_t>(65530, 4), 10);
}

TEST(SeqNumUtilTest, UnwrapsBothWays) {
  SeqNumUnwrapper<16> unwrapper;
  EXPECT_EQ(unwrapper.Unwrap(65534), 65534);
  EXPECT_EQ(unwrapper.Unwrap(1), 65537);
  EXPECT_EQ(unwrapper.Peek(65535), 65535);
  EXPECT_EQ(unwrapper.Unwrap(65533), 65533);
  SeqNumUnwrapper<7> short_ids;
  EXPECT_EQ(short_ids.Unwrap(127), 127);
  EXPECT_EQ(short_ids.Unwrap(0), 128);
  EXPECT_EQ(short_ids.Unwrap(130), 130);  // masked to 7 bits
}

}  // namespace
}  // namespace webrtc
