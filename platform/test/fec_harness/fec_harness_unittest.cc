// The end-to-end harness at seeded 10% and 20% loss: with either FEC kind
// at least as many frames arrive whole as with NACK alone, the FEC receive
// stream rebuilds lost packets byte for byte, and NACK alone still gets
// frames through, only later.

#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "test/fec_harness/fec_harness.h"

namespace webrtc {
namespace {

struct HarnessCase {
  const char* name;
  int loss_percent;
  uint64_t seed;
};

void PrintTo(const HarnessCase& c, std::ostream* os) { *os << c.name; }

class FecHarnessTest : public ::testing::TestWithParam<HarnessCase> {
 protected:
  static FecHarnessResult RunKind(const HarnessCase& c, int fec_kind) {
    FecHarnessConfig config;
    config.fec_kind = fec_kind;
    config.loss_percent = c.loss_percent;
    config.seed = c.seed;
    FecHarnessResult result = RunFecHarness(config);
    RecordProperty(std::string("kind") + std::to_string(fec_kind), result.ToString());
    return result;
  }
};

TEST_P(FecHarnessTest, FecKindsKeepAtLeastAsManyFramesWholeAsNack) {
  const HarnessCase& c = GetParam();
  const FecHarnessResult nack = RunKind(c, 0);
  const FecHarnessResult flexfec = RunKind(c, 2);
  const FecHarnessResult crsfec = RunKind(c, 3);
  SCOPED_TRACE("nack: " + nack.ToString());
  SCOPED_TRACE("flexfec: " + flexfec.ToString());
  SCOPED_TRACE("crsfec: " + crsfec.ToString());

  // The link did lose, and NACK alone repaired enough to decode.
  EXPECT_GT(nack.forward_packets_lost, 0u);
  EXPECT_GT(nack.nacks_sent, 0u);
  EXPECT_GT(nack.frames_decoded, 0);
  EXPECT_EQ(nack.fec_packets_sent, 0u);

  for (const FecHarnessResult* fec : {&flexfec, &crsfec}) {
    EXPECT_GT(fec->frames_sent, 0);
    EXPECT_GT(fec->fec_packets_sent, 0u);
    EXPECT_GT(fec->recovered_packets, 0u);
    EXPECT_EQ(fec->recovered_mismatches, 0u);
    EXPECT_EQ(fec->fec_dropped_packets, 0u);
    EXPECT_GE(fec->frames_whole, nack.frames_whole);
    EXPECT_GE(fec->whole_frame_rate(), nack.whole_frame_rate());
  }
}

const HarnessCase kCases[] = {
    {"Loss10", 10, 11},
    {"Loss20", 20, 12},
};

INSTANTIATE_TEST_SUITE_P(Table, FecHarnessTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HarnessCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
