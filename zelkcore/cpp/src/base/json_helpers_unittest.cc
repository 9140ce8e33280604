#include "base/json_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, &v)) << text;
  return v;
}

// Each case reads the JSON text with every scalar reader. "-" means the
// reader fails; the output then keeps its sentinel.
struct ScalarCase {
  const char* json;
  const char* as_string;
  const char* as_int;
  const char* as_int64;
  const char* as_uint;
  const char* as_bool;
  const char* as_double;
};

constexpr ScalarCase kScalarCases[] = {
    // json                    string            int           int64            uint          bool     double
    {"\"12\"",                 "12",             "12",         "12",            "12",         "-",     "12"},
    {"\"12abc\"",              "12abc",          "-",          "-",             "-",          "-",     "-"},
    {"\"\"",                   "",               "-",          "-",             "-",          "-",     "-"},
    {"\"2147483648\"",         "2147483648",     "-",          "2147483648",    "2147483648", "-",     "2.14748e+09"},
    {"\"-2147483648\"",        "-2147483648",    "-2147483648", "-2147483648",  "-",          "-",     "-2.14748e+09"},
    {"\"4294967296\"",         "4294967296",     "-",          "4294967296",    "-",          "-",     "4.29497e+09"},
    {"\"true\"",               "true",           "-",          "-",             "-",          "true",  "-"},
    {"\"TRUE\"",               "TRUE",           "-",          "-",             "-",          "-",     "-"},
    {"\"1.5\"",                "1.5",            "-",          "-",             "-",          "-",     "1.5"},
    {"null",                   "-",              "0",          "-",             "0",          "false", "0"},
    {"true",                   "true",           "1",          "-",             "1",          "true",  "1"},
    {"0",                      "0",              "0",          "0",             "0",          "false", "0"},
    {"-7",                     "-7",             "-7",         "-7",            "-",          "true",  "-7"},
    {"3000000000",             "3000000000",     "-",          "3000000000",    "3000000000", "true",  "3e+09"},
    {"1700000000123",          "1700000000123",  "-",          "1700000000123", "-",          "true",  "1.7e+12"},
    {"18446744073709551615",   "18446744073709551615", "-",    "-",             "-",          "true",  "1.84467e+19"},
    {"1.5",                    "1.5",            "1",          "-",             "1",          "true",  "1.5"},
    {"2.0",                    "2",              "2",          "2",             "2",          "true",  "2"},
    {"1e300",                  "1e+300",         "-",          "-",             "-",          "true",  "1e+300"},
    {"{}",                     "-",              "-",          "-",             "-",          "-",     "-"},
    {"{\"a\":1}",              "-",              "-",          "-",             "-",          "-",     "-"},
    {"[1]",                    "-",              "-",          "-",             "-",          "-",     "-"},
};

template <typename T>
std::string Show(bool ok, const T& value) {
  if (!ok) return "-";
  std::ostringstream os;
  os << value;
  return os.str();
}

std::string ShowDouble(bool ok, double value) {
  if (!ok) return "-";
  char buf[32];
  snprintf(buf, sizeof(buf), "%g", value);
  return buf;
}

class JsonScalarTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(JsonScalarTest, ReadersAcceptWhatTheyShouldAndNeverThrow) {
  const ScalarCase& c = GetParam();
  const Json::Value v = Parse(c.json);
  std::string s;
  int i = 0;
  int64_t i64 = 0;
  unsigned u = 0;
  bool b = false;
  double d = 0;
  const bool s_ok = GetStringFromJson(v, &s);
  const bool i_ok = GetIntFromJson(v, &i);
  const bool i64_ok = GetInt64FromJson(v, &i64);
  const bool u_ok = GetUIntFromJson(v, &u);
  const bool b_ok = GetBoolFromJson(v, &b);
  const bool d_ok = GetDoubleFromJson(v, &d);
  EXPECT_EQ(Show(s_ok, s), c.as_string);
  EXPECT_EQ(Show(i_ok, i), c.as_int);
  EXPECT_EQ(Show(i64_ok, i64), c.as_int64);
  EXPECT_EQ(Show(u_ok, u), c.as_uint);
  EXPECT_EQ(Show(b_ok, b ? "true" : "false"), c.as_bool);
  EXPECT_EQ(ShowDouble(d_ok, d), c.as_double);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonScalarTest, ::testing::ValuesIn(kScalarCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(JsonHelpersTest, FailedReadLeavesOutputUntouched) {
  int i = 99;
  EXPECT_FALSE(GetIntFromJson(Parse("{}"), &i));
  EXPECT_EQ(i, 99);
  std::string s = "keep";
  EXPECT_FALSE(GetStringFromJson(Parse("[]"), &s));
  EXPECT_EQ(s, "keep");
}

TEST(JsonHelpersTest, FailedStringParseStillStoresParsedValue) {
  int i = 99;
  EXPECT_FALSE(GetIntFromJson(Parse("\"2147483648\""), &i));
  EXPECT_EQ(i, -2147483647 - 1);  // cut to 32 bits, as callers of this reader expect
  EXPECT_FALSE(GetIntFromJson(Parse("\"12abc\""), &i));
  EXPECT_EQ(i, 12);
}

TEST(JsonHelpersTest, ObjectAndArrayAccess) {
  const Json::Value obj = Parse("{\"n\":\"5\",\"s\":7,\"b\":1,\"o\":{}}");
  int n = 0;
  std::string s;
  bool b = false;
  Json::Value out("untouched");
  EXPECT_TRUE(GetIntFromJsonObject(obj, "n", &n));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(GetStringFromJsonObject(obj, "s", &s));
  EXPECT_EQ(s, "7");
  EXPECT_TRUE(GetBoolFromJsonObject(obj, "b", &b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(GetIntFromJsonObject(obj, "o", &n));
  EXPECT_FALSE(GetValueFromJsonObject(obj, "missing", &out));
  EXPECT_FALSE(GetValueFromJsonObject(Parse("[1]"), "n", &out));
  EXPECT_FALSE(GetIntFromJsonObject(Parse("\"text\""), "n", &n));
  EXPECT_EQ(out.asString(), "untouched");

  const Json::Value arr = Parse("[\"a\",2,{}]");
  EXPECT_TRUE(GetValueFromJsonArray(arr, 2, &out));
  EXPECT_TRUE(out.isObject());
  EXPECT_FALSE(GetValueFromJsonArray(arr, 3, &out));
  EXPECT_FALSE(GetValueFromJsonArray(obj, 0, &out));
  EXPECT_TRUE(GetStringFromJsonArray(arr, 1, &s));
  EXPECT_EQ(s, "2");
}

TEST(JsonHelpersTest, ArrayVectors) {
  std::vector<std::string> strings{"stale"};
  EXPECT_FALSE(JsonArrayToStringVector(Parse("{}"), &strings));
  EXPECT_TRUE(strings.empty());
  EXPECT_FALSE(JsonArrayToStringVector(Parse("[\"a\",1,{},\"b\"]"), &strings));
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "1"}));  // stops at the object
  EXPECT_TRUE(JsonArrayToStringVector(Parse("[\"a\",true]"), &strings));
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "true"}));

  std::vector<Json::Value> values;
  EXPECT_TRUE(JsonArrayToValueVector(Parse("[1,{\"k\":2}]"), &values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(JsonValueToString(ValueVectorToJsonArray(values)), "[1,{\"k\":2}]");
  EXPECT_EQ(JsonValueToString(StringVectorToJsonArray({"x", "y"})), "[\"x\",\"y\"]");
}

TEST(JsonHelpersTest, WriterIsCompactSortedAndOneLine) {
  EXPECT_EQ(JsonValueToString(Json::Value(Json::objectValue)), "{}");
  Json::Value v;
  v["b"] = 1;
  v["a"] = "x";
  v["n"] = Json::Value();
  v["l"] = Json::Int64(1700000000123);
  v["d"] = 1.5;
  v["u"] = "caf\xc3\xa9\n";
  EXPECT_EQ(JsonValueToString(v),
            "{\"a\":\"x\",\"b\":1,\"d\":1.5,\"l\":1700000000123,\"n\":null,\"u\":\"caf\\u00e9\\n\"}");
}

TEST(JsonHelpersTest, ParseRejectsMalformedText) {
  Json::Value out("kept");
  std::string error;
  EXPECT_FALSE(ParseJson("{\"a\":", &out, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(out.asString(), "kept");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(ParseJson(deep, &out, &error));
  EXPECT_EQ(out.asString(), "kept");
}

}  // namespace
}  // namespace zelk
