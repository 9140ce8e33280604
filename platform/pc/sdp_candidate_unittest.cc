#include "pc/sdp_candidate.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

struct CandidateCase {
  const char* text;
  const char* written;  // nullptr when it is written back unchanged
};

class CandidateRoundTrip : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateRoundTrip, ParsesAndWrites) {
  cricket::Candidate c;
  std::string error;
  ASSERT_TRUE(ParseCandidateAttribute(GetParam().text, &c, &error)) << error;
  std::string want = GetParam().written ? GetParam().written : GetParam().text;
  if (want.compare(0, 2, "a=") == 0) want = want.substr(2);
  EXPECT_EQ(want, WriteCandidateAttribute(c));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CandidateRoundTrip,
    ::testing::Values(
        CandidateCase{"candidate:1 1 udp 2130706431 127.0.0.1 50000 typ host generation 0",
                      nullptr},
        CandidateCase{"a=candidate:1 1 udp 2130706431 127.0.0.1 50000 typ host generation 0",
                      nullptr},
        CandidateCase{"candidate:2 1 tcp 1518280447 127.0.0.1 9 typ host tcptype active "
                      "generation 0",
                      nullptr},
        CandidateCase{"candidate:3 1 UDP 1694498815 ::1 40001 typ srflx raddr ::1 rport 40000",
                      "candidate:3 1 udp 1694498815 ::1 40001 typ srflx raddr ::1 rport 40000 "
                      "generation 0"},
        CandidateCase{"candidate:4 1 udp 2122260223 127.0.0.1 5000 typ host generation 2 ufrag "
                      "abcd network-id 1 network-cost 10",
                      nullptr},
        CandidateCase{"candidate:5 1 udp 1 127.0.0.1 5000 typ host x-unknown 3",
                      "candidate:5 1 udp 1 127.0.0.1 5000 typ host generation 0"}));

TEST(CandidateParse, Fields) {
  cricket::Candidate c;
  std::string error;
  ASSERT_TRUE(ParseCandidateAttribute(
      "candidate:f 1 tcp 1518280447 127.0.0.1 9 typ host tcptype passive generation 4", &c,
      &error));
  EXPECT_EQ("f", c.foundation());
  EXPECT_EQ(1, c.component());
  EXPECT_EQ("tcp", c.protocol());
  EXPECT_EQ(1518280447u, c.priority());
  EXPECT_EQ("127.0.0.1:9", c.address().ToString());
  EXPECT_EQ("host", c.type());
  EXPECT_EQ("passive", c.tcptype());
  EXPECT_EQ(4u, c.generation());
}

TEST(CandidateParse, RejectsWithoutTouchingOutput) {
  const char* bad[] = {
      "",
      "candidate:",
      "cand:1 1 udp 1 127.0.0.1 1 typ host",
      "candidate:1 0 udp 1 127.0.0.1 1 typ host",
      "candidate:1 1 udp 4294967296 127.0.0.1 1 typ host",
      "candidate:1 1 udp 1 127.0.0.1 1 type host",
      "candidate:1 1 tcp 1 127.0.0.1 1 typ host tcptype sideways",
      "candidate:1 1 udp 1 127.0.0.1 1 typ srflx raddr 1.2.3.4 rport x",
      "candidate:1 1 udp 1 127.0.0.1 1 typ host generation -1",
  };
  for (const char* text : bad) {
    cricket::Candidate c;
    c.set_foundation("keep");
    std::string error;
    EXPECT_FALSE(ParseCandidateAttribute(text, &c, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ("keep", c.foundation()) << text;
  }
}

}  // namespace
}  // namespace webrtc
