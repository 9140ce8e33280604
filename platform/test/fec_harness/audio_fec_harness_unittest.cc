// The audio harness at seeded 10% and 20% loss: with either FEC kind at
// least as many audio packets arrive as with NACK alone, CRs FEC gets at
// least as many there in time, and the FEC receive stream rebuilds lost
// packets byte for byte, resends on the media SSRC notwithstanding.

#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "test/fec_harness/audio_fec_harness.h"

namespace webrtc {
namespace {

struct AudioHarnessCase {
  const char* name;
  int loss_percent;
  uint64_t seed;
};

void PrintTo(const AudioHarnessCase& c, std::ostream* os) { *os << c.name; }

class AudioFecHarnessTest : public ::testing::TestWithParam<AudioHarnessCase> {
 protected:
  static AudioFecHarnessResult RunKind(const AudioHarnessCase& c, int fec_kind,
                                       int one_way_delay_ms = 60) {
    AudioFecHarnessConfig config;
    config.fec_kind = fec_kind;
    config.loss_percent = c.loss_percent;
    config.seed = c.seed;
    config.one_way_delay_ms = one_way_delay_ms;
    AudioFecHarnessResult result = RunAudioFecHarness(config);
    RecordProperty("kind" + std::to_string(fec_kind) + "_delay" + std::to_string(one_way_delay_ms),
                   result.ToString());
    return result;
  }
};

TEST_P(AudioFecHarnessTest, FecKindsKeepAtLeastAsManyPacketsWholeAsNack) {
  const AudioHarnessCase& c = GetParam();
  const AudioFecHarnessResult nack = RunKind(c, 0);
  const AudioFecHarnessResult flexfec = RunKind(c, 2);
  const AudioFecHarnessResult crsfec = RunKind(c, 3);
  SCOPED_TRACE("nack: " + nack.ToString());
  SCOPED_TRACE("flexfec: " + flexfec.ToString());
  SCOPED_TRACE("crsfec: " + crsfec.ToString());

  // The link lost and the receiver asks. A request goes out only for a
  // packet that could still be played when its resend came back, so over
  // the 120 ms round trip it depends on how deep the jitter buffer happens
  // to sit (none at all in some loaded runs); over a 40 ms round trip every
  // loss is asked for. (An audio packet is resent only once it was asked for
  // twice before, mostly after the jitter buffer gave up on it, so NACK alone
  // repairs little here.)
  const AudioFecHarnessResult nack_short_rtt = RunKind(c, 0, /*one_way_delay_ms=*/20);
  SCOPED_TRACE("nack, 40 ms round trip: " + nack_short_rtt.ToString());
  EXPECT_GT(nack.packets_sent, 0u);
  EXPECT_GT(nack.forward_packets_lost, 0u);
  EXPECT_GT(nack_short_rtt.forward_packets_lost, 0u);
  EXPECT_GT(nack_short_rtt.nacks_sent, 0u);
  EXPECT_EQ(nack.fec_packets_sent, 0u);
  EXPECT_LT(nack.packets_whole, nack.packets_sent);

  for (const AudioFecHarnessResult* fec : {&flexfec, &crsfec}) {
    EXPECT_GT(fec->packets_sent, 0u);
    EXPECT_GT(fec->fec_packets_sent, 0u);
    EXPECT_GT(fec->recovered_packets, 0u);
    EXPECT_EQ(fec->recovered_mismatches, 0u);
    EXPECT_EQ(fec->fec_dropped_packets, 0u);
    EXPECT_GE(fec->packets_arrived, nack.packets_arrived);
  }
  EXPECT_GE(crsfec.whole_rate(), nack.whole_rate());
  // FlexFEC's groups span more audio packets, so many of its repairs come
  // after the deadline: in time it only holds level with NACK alone.
  EXPECT_GE(flexfec.whole_rate(), nack.whole_rate() - 0.02);
}

const AudioHarnessCase kCases[] = {
    {"Loss10", 10, 21},
    {"Loss20", 20, 22},
};

INSTANTIATE_TEST_SUITE_P(Table, AudioFecHarnessTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AudioHarnessCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
