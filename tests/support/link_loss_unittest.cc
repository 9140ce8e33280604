#include "support/link_loss.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace test {
namespace {

// This binary's main does not isolate it: a cut here would reach the
// machine's own network, so it is refused without a word to nft.
TEST(LinkCutOutsideANamespaceTest, IsRefusedWithTheReason) {
  ASSERT_FALSE(InIsolatedNetwork());
  std::string error;
  EXPECT_EQ(nullptr, LinkCut::Create(12345, &error));
  EXPECT_NE(std::string::npos, error.find("not in a network namespace of its own"));
  EXPECT_NE(std::string::npos, error.find("EnterIsolatedNetwork was not called"));
  EXPECT_NE(std::string::npos, LinkCutSkipMessage(error).find(error));
}

}  // namespace
}  // namespace test
}  // namespace zelk
