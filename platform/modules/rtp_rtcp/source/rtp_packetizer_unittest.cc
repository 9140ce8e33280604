#include "modules/rtp_rtcp/source/rtp_packetizer.h"

#include <numeric>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct SplitCase {
  int payload_len;
  int max, first, last, single;
  std::vector<int> want;
};

class SplitAboutEquallyTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAboutEquallyTest, Splits) {
  const SplitCase& c = GetParam();
  RtpPacketizer::PayloadSizeLimits limits;
  limits.max_payload_len = c.max;
  limits.first_packet_reduction_len = c.first;
  limits.last_packet_reduction_len = c.last;
  limits.single_packet_reduction_len = c.single;
  std::vector<int> sizes = RtpPacketizer::SplitAboutEqually(c.payload_len, limits);
  EXPECT_EQ(sizes, c.want);
  if (!sizes.empty()) {
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), c.payload_len);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitAboutEquallyTest,
    ::testing::Values(SplitCase{10, 20, 0, 0, 0, {10}},
                      SplitCase{10, 10, 0, 0, 1, {5, 5}},
                      SplitCase{9, 4, 0, 0, 0, {3, 3, 3}},
                      SplitCase{10, 4, 0, 0, 0, {3, 3, 4}},
                      SplitCase{10, 5, 2, 0, 0, {2, 4, 4}},
                      SplitCase{10, 5, 0, 3, 0, {4, 4, 2}},
                      SplitCase{10, 5, 5, 0, 0, {}},
                      SplitCase{0, 5, 0, 0, 0, {}},
                      SplitCase{10, 0, 0, 0, 0, {}}));

}  // namespace
}  // namespace webrtc
