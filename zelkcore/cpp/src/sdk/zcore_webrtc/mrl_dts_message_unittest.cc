/*
 * Checks the message functions without a channel or a server. One test pins the exact text of a
 * request, and two tables feed JSON text through ParseDtsMessage and DecodeDtsCommand. Table rows
 * list the whole expected outcome, defaults included, so a new case is a new row rather than new
 * code.
 */
#include "sdk/zcore_webrtc/mrl_dts_message.h"

#include <gtest/gtest.h>

#include "base/json_helpers.h"

namespace zelk {
namespace {

// Compares the full text, so tabs, line breaks and member order are all pinned. The members come
// out sorted by name (id, jsonrpc, method, params), not in the order BuildDtsRequest assigns them.
TEST(MrlDtsMessageTest, RequestIsStyledWithTrailingLineFeed) {
  Json::Value params;
  params["streamRole"] = "screen";
  std::string text = BuildDtsRequest("changeStreamRole", params, 7);
  EXPECT_EQ("{\n\t\"id\" : 7,\n\t\"jsonrpc\" : \"2.0\",\n\t\"method\" : \"changeStreamRole\",\n"
            "\t\"params\" : \n\t{\n\t\t\"streamRole\" : \"screen\"\n\t}\n}\n",
            text);
  Json::Value back;
  // Reading the text back shows that the styled form is still valid JSON and that the id stays a
  // number.
  ASSERT_TRUE(ParseJson(text, &back));
  EXPECT_EQ(7, back["id"].asInt());
}

// The id column is compared only where has_id is true; elsewhere its 0 is a filler.
struct ParseCase {
  const char* text;
  MrlDtsIncoming::Status status;
  bool has_id;
  int id;
  const char* method;
};

TEST(MrlDtsMessageTest, ParseTable) {
  // Rows refused for their version expect an empty method even when the text has one, because
  // parsing returns before the method is read. The array row is valid JSON but is still kNotJson,
  // since the top level has to be an object.
  const ParseCase cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}", MrlDtsIncoming::kResponse, true, 3, ""},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"4\",\"result\":{}}", MrlDtsIncoming::kResponse, true, 4, ""},
      {"{\"jsonrpc\":\"2.0\",\"id\":5,\"error\":{\"code\":1}}", MrlDtsIncoming::kResponse, true, 5,
       ""},
      {"{\"jsonrpc\":\"2.0\",\"error\":\"x\"}", MrlDtsIncoming::kResponse, false, 0, ""},
      // A result without an id is not looked at.
      {"{\"jsonrpc\":\"2.0\",\"result\":{}}", MrlDtsIncoming::kInvalid, false, 0, ""},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"videoAdaption\",\"params\":{}}",
       MrlDtsIncoming::kRequest, false, 0, "videoAdaption"},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"publisherQos\",\"id\":\"9\"}", MrlDtsIncoming::kRequest,
       true, 9, "publisherQos"},
      {"{\"jsonrpc\":\"1.0\",\"method\":\"videoAdaption\"}", MrlDtsIncoming::kNoJsonRpc, false, 0,
       ""},
      {"{\"jsonrpc\":2.0,\"method\":\"videoAdaption\"}", MrlDtsIncoming::kNoJsonRpc, false, 0, ""},
      {"{\"method\":\"videoAdaption\"}", MrlDtsIncoming::kNoJsonRpc, false, 0, ""},
      {"{\"jsonrpc\":\"2.0\"}", MrlDtsIncoming::kInvalid, false, 0, ""},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"abc\",\"result\":1}", MrlDtsIncoming::kInvalid, false, 0,
       ""},
      {"not json", MrlDtsIncoming::kNotJson, false, 0, ""},
      {"[1,2]", MrlDtsIncoming::kNotJson, false, 0, ""},
      {"", MrlDtsIncoming::kNotJson, false, 0, ""},
  };
  for (const ParseCase& c : cases) {
    MrlDtsIncoming in = ParseDtsMessage(c.text);
    // The input text is streamed into the failure message, as the loop would otherwise not tell
    // which row failed.
    EXPECT_EQ(c.status, in.status) << c.text;
    EXPECT_EQ(c.has_id, in.has_id) << c.text;
    if (c.has_id) {
      EXPECT_EQ(c.id, in.id) << c.text;
    }
    EXPECT_EQ(c.method, in.method) << c.text;
  }
}

// Covers the fields of MrlDtsCommand, so a row also shows that a method leaves the others at their
// defaults: enable true, layer -1, the numbers 0 and the role empty.
struct CommandCase {
  const char* method;
  const char* params;
  MrlDtsCommand::Type type;
  bool enable;
  unsigned int bitrate;
  int layer;
  int rtt;
  int loss;
  const char* role;
};

TEST(MrlDtsMessageTest, CommandTable) {
  using T = MrlDtsCommand;
  // Some kNone rows still carry values: publisherQos with rtt 0 and loss 3 expects loss 3. Bitrate
  // -5 is expected to leave 0, and so gives the same outcome as a missing bitrate.
  const CommandCase cases[] = {
      {"videoAdaption", "{\"video_enable\":false}", T::kVideoSwitch, false, 0, -1, 0, 0, ""},
      {"videoAdaption", "{}", T::kVideoSwitch, true, 0, -1, 0, 0, ""},
      {"videoAdaption", "{\"video_enable\":\"false\"}", T::kVideoSwitch, false, 0, -1, 0, 0, ""},
      {"consumerBitrate", "{\"bitrate\":800}", T::kRemoteBitrate, true, 800, -1, 0, 0, ""},
      {"consumerBitrate", "{\"bitrate\":\"900\"}", T::kRemoteBitrate, true, 900, -1, 0, 0, ""},
      {"consumerBitrate", "{\"bitrate\":0}", T::kNone, true, 0, -1, 0, 0, ""},
      {"consumerBitrate", "{}", T::kNone, true, 0, -1, 0, 0, ""},
      {"consumerBitrate", "{\"bitrate\":-5}", T::kNone, true, 0, -1, 0, 0, ""},
      {"changeVideoStatus", "{\"enable\":false,\"layer\":1}", T::kEnableEncoder, false, 0, 1, 0,
       0, ""},
      {"changeVideoStatus", "{\"enable\":true}", T::kEnableEncoder, true, 0, -1, 0, 0, ""},
      // An unreadable layer keeps the default rather than a half-read value.
      {"changeVideoStatus", "{\"enable\":true,\"layer\":\"x\"}", T::kEnableEncoder, true, 0, -1,
       0, 0, ""},
      {"changeVideoStatus", "{\"layer\":1}", T::kNone, true, 0, -1, 0, 0, ""},
      {"publisherQos", "{\"rtt\":120,\"loss\":3}", T::kPublisherQos, true, 0, -1, 120, 3, ""},
      {"publisherQos", "{\"rtt\":\"50\",\"loss\":\"2\"}", T::kPublisherQos, true, 0, -1, 50, 2,
       ""},
      {"publisherQos", "{\"rtt\":0,\"loss\":3}", T::kNone, true, 0, -1, 0, 3, ""},
      {"changeStreamRole", "{\"streamRole\":\"screen\"}", T::kChangeRole, true, 0, -1, 0, 0,
       "screen"},
      {"changeStreamRole", "{}", T::kChangeRole, true, 0, -1, 0, 0, ""},
      {"changeStreamRole", "\"not an object\"", T::kChangeRole, true, 0, -1, 0, 0, ""},
      {"sniffer", "{}", T::kNone, true, 0, -1, 0, 0, ""},
      {"setrate", "{\"rate\":1}", T::kNone, true, 0, -1, 0, 0, ""},
  };
  for (const CommandCase& c : cases) {
    Json::Value params;
    // Stops the test on a malformed row; params left null would decode as defaults and could pass
    // for a real result.
    ASSERT_TRUE(ParseJson(c.params, &params)) << c.params;
    MrlDtsCommand cmd = DecodeDtsCommand(c.method, params);
    // Names the row in the failures of the checks below, until the end of this pass of the loop.
    SCOPED_TRACE(std::string(c.method) + " " + c.params);
    EXPECT_EQ(c.type, cmd.type);
    EXPECT_EQ(c.enable, cmd.enable);
    EXPECT_EQ(c.bitrate, cmd.bitrate);
    EXPECT_EQ(c.layer, cmd.layer);
    EXPECT_EQ(c.rtt, cmd.rtt);
    EXPECT_EQ(c.loss, cmd.loss);
    EXPECT_EQ(c.role, cmd.role);
  }
}

}  // namespace
}  // namespace zelk
