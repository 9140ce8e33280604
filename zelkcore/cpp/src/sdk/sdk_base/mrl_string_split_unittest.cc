#include "sdk/sdk_base/mrl_string_split.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct SplitCase {
  const char* text;
  int count;
  std::vector<std::string> pieces;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, SkipsEmptyPiecesAndHonoursCount) {
  std::vector<std::string> out{"existing"};
  const size_t n = SplitString(GetParam().text, ' ', &out, GetParam().count);
  EXPECT_EQ(n, GetParam().pieces.size());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "existing");  // appends
  EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.end()), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitStringTest,
    ::testing::Values(SplitCase{" a  b c ", 0, {"a", "b", "c"}},
                      SplitCase{"", 0, {}},
                      SplitCase{"   ", 0, {}},
                      SplitCase{"one two three four", 2, {"one", "two three four"}},
                      SplitCase{"one  two three ", 2, {"one", "two three "}},
                      SplitCase{"one two", 5, {"one", "two"}},
                      SplitCase{"a b", -1, {"a", "b"}}));

TEST(SplitStringTest, ByAnyOf) {
  std::vector<std::string> out;
  SplitStringByAnyOf("a=rtpmap:111 opus/48000/2", ": /", &out);
  EXPECT_EQ(out, (std::vector<std::string>{"a=rtpmap", "111", "opus", "48000", "2"}));
  out.clear();
  SplitStringByAnyOf("k1=v1;k2=v2;k3=v3", ";", &out, 2);
  EXPECT_EQ(out, (std::vector<std::string>{"k1=v1", "k2=v2;k3=v3"}));
}

}  // namespace
}  // namespace zelk
