#include "vt/zcore_vt_log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_helpers.h"

namespace zelk {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

class VTTextForLogTest : public ::testing::TestWithParam<Case> {};

TEST_P(VTTextForLogTest, MasksSecretsAndQueries) {
  EXPECT_EQ(GetParam().expected, VTTextForLog(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VTTextForLogTest,
    ::testing::Values(
        Case{"Answer", "{\"data\":{\"ut\":\"a.b.c\",\"trace\":\"t\"}}",
             "{\"data\":{\"ut\":\"******\",\"trace\":\"t\"}}"},
        Case{"SpacedMembers", "{ \"ut\" : \"a.b.c\" , \"sig\":\"s1\"}",
             "{ \"ut\" : \"******\" , \"sig\":\"******\"}"},
        Case{"EscapedName", "{\"\\u0075t\":\"a.b.c\"}", "{\"\\u0075t\":\"******\"}"},
        Case{"ValueNamedUt", "{\"name\":\"ut\",\"x\":\"a.b.c\"}",
             "{\"name\":\"ut\",\"x\":\"a.b.c\"}"},
        Case{"NumberIsLeft", "{\"ut\":12,\"m\":\"x\"}", "{\"ut\":12,\"m\":\"x\"}"},
        Case{"Prefixed", "No 'ut' item in VT response: {\"token\":\"abc\"}",
             "No 'ut' item in VT response: {\"token\":\"******\"}"},
        Case{"CutShort", "{\"data\":{\"ut\":\"a.b.c\",\"x\":\"y\"",
             "{\"data\":{\"ut\":\"******\",\"x\":\"y\""},
        Case{"UnclosedSecret", "{\"ut\":\"a.b.c", "{\"ut\":\"******\""},
        Case{"Comment", "{\"ut\"/* c */:/* \" */\"a.b.c\"}", "{\"ut\"/* c */:/* \" */\"******\"}"},
        Case{"NodeUrls",
             "{\"proxies\":[{\"url\":\"wss://n1:443/?token=t1&x=1\","
             "\"kcpurl\":\"kcp://127.0.0.1:9?auth=k1\"}]}",
             "{\"proxies\":[{\"url\":\"wss://n1:443/\",\"kcpurl\":\"kcp://127.0.0.1:9\"}]}"},
        Case{"EscapedSlashes", "{\"kcpurl\":\"kcp:\\/\\/h:9\\/p?auth=k1\"}",
             "{\"kcpurl\":\"kcp:\\/\\/h:9\\/p\"}"},
        Case{"EscapedQuery", "{\"url\":\"ws://h/\\u003ftoken=t1\"}", "{\"url\":\"ws://h/\"}"},
        Case{"PlainUrl", "url: https://h/vrm?sig=1 and kcp://h:1?a=b, end",
             "url: https://h/vrm and kcp://h:1, end"},
        Case{"NoUrl", "a?b \"c?d\"", "a?b \"c?d\""},
        Case{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(VTTextForLogTest, ValidJsonStaysValid) {
  const std::string text =
      "{\"data\":{\"services\":{\"proxies\":[{\"url\":\"ws://h/?q=\\\"1\\\"\"}]},"
      "\"ut\":\"x.y.z\",\"list\":[\"ut\",{\"sig\":\"\\\\\"}]}}";
  Json::Value before, after;
  ASSERT_TRUE(ParseJson(text, &before));
  const std::string masked = VTTextForLog(text);
  ASSERT_TRUE(ParseJson(masked, &after)) << masked;
  EXPECT_EQ(kVTLogMask, after["data"]["ut"].asString());
  EXPECT_EQ(kVTLogMask, after["data"]["list"][1]["sig"].asString());
  EXPECT_EQ("ws://h/", after["data"]["services"]["proxies"][0]["url"].asString());
}

}  // namespace
}  // namespace zelk
