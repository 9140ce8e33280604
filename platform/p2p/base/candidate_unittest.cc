#include "p2p/base/candidate.h"

#include <gtest/gtest.h>

namespace cricket {
namespace {

TEST(CandidateTest, TextNeverCarriesThePassword) {
  Candidate c(1, "udp", rtc::SocketAddress("192.0.2.7", 5000), 2130706431, "ufrag1",
              "secret-ice-password", "host", 0, "f1");
  for (const std::string& text : {c.ToString(), c.ToSensitiveString()}) {
    EXPECT_EQ(std::string::npos, text.find("secret-ice-password")) << text;
    EXPECT_NE(std::string::npos, text.find("ufrag1")) << text;
  }
  EXPECT_NE(std::string::npos, c.ToString().find("192.0.2.7:5000"));
  EXPECT_EQ(std::string::npos, c.ToSensitiveString().find("192.0.2.7"));
}

}  // namespace
}  // namespace cricket
