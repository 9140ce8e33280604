#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_notice_body.h"
#include "sdk/zcore_control/signal_body/mrl_request_body.h"
#include "sdk/zcore_control/signal_body/mrl_result_body.h"
#include "sdk/zcore_control/signal_body/mrl_signal_node.h"
#include "sdk/zcore_control/signal_body/mrl_stream_options.h"

namespace zelk {
namespace {

// Each case builds a body and names the exact compact text it must write.
struct WriteCase {
  const char* name;
  std::function<std::string()> write;
  const char* want;
};

class SignalBodyWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SignalBodyWriteTest, WritesExpectedText) {
  EXPECT_EQ(GetParam().want, GetParam().write()) << GetParam().name;
}

std::string JoinWithInfo(std::function<void(MrlJoinInfo*)> fill) {
  MrlJoinRequest join;
  join.session_id = "s";
  join.user_id = "u";
  join.room_id = "r";
  fill(&join.info);
  return join.ToJsonString();
}

const WriteCase kWriteCases[] = {
    {"ping carries only the session id",
     [] {
       MrlRequestBody b;
       b.session_id = "abc";
       b.retries = 3;
       b.timeout_ms = 500;
       return b.ToJsonString();
     },
     R"({"sessionId":"abc"})"},
    {"leave body",
     [] {
       MrlRoomRequest b;
       b.user_id = "u1";
       b.room_id = "r1";
       return b.ToJsonString();
     },
     R"({"roomId":"r1","sessionId":"","userId":"u1"})"},
    {"join without optional fields has an empty info",
     [] { return JoinWithInfo([](MrlJoinInfo*) {}); },
     R"({"info":{},"isBig":0,"roomId":"r","sessionId":"s","silence":false,"userId":"u"})"},
    {"set nickname wins over the extra text's one",
     [] {
       return JoinWithInfo([](MrlJoinInfo* i) {
         i->extra_info = R"({"nickname":"old","other":7})";
         i->nickname = "new";
       });
     },
     R"({"info":{"nickname":"new","other":7},"isBig":0,"roomId":"r","sessionId":"s","silence":false,"userId":"u"})"},
    {"extra text that is not JSON adds nothing",
     [] {
       return JoinWithInfo([](MrlJoinInfo* i) {
         i->extra_info = "{not json";
         i->create = true;
         i->sync = false;
         i->device = "d";
       });
     },
     R"({"info":{"create":true,"device":"d","sync":false},"isBig":0,"roomId":"r","sessionId":"s","silence":false,"userId":"u"})"},
    {"extra text that is an array adds nothing",
     [] { return JoinWithInfo([](MrlJoinInfo* i) { i->extra_info = "[1,2]"; }); },
     R"({"info":{},"isBig":0,"roomId":"r","sessionId":"s","silence":false,"userId":"u"})"},
    {"all join info fields",
     [] {
       return JoinWithInfo([](MrlJoinInfo* i) {
         i->version = "v";
         i->custom_token = "t";
         i->nickname = "n";
       });
     },
     R"({"info":{"custom_token":"t","nickname":"n","version":"v"},"isBig":0,"roomId":"r","sessionId":"s","silence":false,"userId":"u"})"},
    {"query body",
     [] {
       MrlQueryUserRequest b;
       b.query_ids = {"a", "b"};
       return b.ToJsonString();
     },
     R"({"queryId":["a","b"],"roomId":"","sessionId":"","userId":""})"},
    {"unpublish sends null options",
     [] {
       MrlStreamRequest b;
       b.stream_id = "st";
       return b.ToJsonString();
     },
     R"({"options":null,"roomId":"","sessionId":"","streamId":"st","userId":""})"},
    {"control with only the video flag",
     [] {
       MrlControlStreamRequest b;
       b.stream_id = "st";
       b.video_enable = false;
       return b.ToJsonString();
     },
     R"({"options":{"video_enable":false},"roomId":"","sessionId":"","streamId":"st","userId":""})"},
    {"control with nothing set has empty options",
     [] {
       MrlControlStreamRequest b;
       return b.ToJsonString();
     },
     R"({"options":{},"roomId":"","sessionId":"","streamId":"","userId":""})"},
    {"control with all flags",
     [] {
       MrlControlStreamRequest b;
       b.audio_enable = true;
       b.video_enable = true;
       b.profile = 2;
       return b.ToJsonString();
     },
     R"({"options":{"audio_enable":true,"profile":2,"video_enable":true},"roomId":"","sessionId":"","streamId":"","userId":""})"},
    {"message with empty to has no to",
     [] {
       MrlSendMessageRequest b;
       b.msg = "hi";
       return b.ToJsonString();
     },
     R"({"msg":"hi","roomId":"","sessionId":"","userId":""})"},
    {"message with a to",
     [] {
       MrlSendMessageRequest b;
       b.msg = "hi";
       b.to = "u2";
       return b.ToJsonString();
     },
     R"({"msg":"hi","roomId":"","sessionId":"","to":"u2","userId":""})"},
    {"options with simulcast 1 and no mixer",
     [] {
       MrlStreamOptions o;
       o.sdp_offer = "v=0";
       o.audio = true;
       o.video = true;
       o.width = 640;
       o.height = 360;
       o.video_fps = 15;
       o.video_bitrate = 500;
       o.video_codec = "H264";
       o.audio_bitrate = 50;
       o.audio_codec = "OPUS";
       return o.ToJsonString();
     },
     R"({"attribute":{"audio":{"bitrate":50,"codec":"OPUS"},"video":{"bitrate":500,"codec":"H264","fps":15,"h":360,"w":640}},"audio":true,"audio_enable":false,"doLoopback":false,"height":360,"sdpOffer":"v=0","video":true,"video_enable":false,"width":640})"},
    {"options with simulcast 3 and a mixer",
     [] {
       MrlStreamOptions o;
       o.simulcast = 3;
       o.mixer_url = "m";
       return o.ToJsonString();
     },
     R"({"attribute":{"audio":{"bitrate":0,"codec":""},"video":{"bitrate":0,"codec":"","fps":0,"h":0,"w":0}},"audio":false,"audio_enable":false,"doLoopback":false,"height":0,"mixerUrl":"m","sdpOffer":"","simulcast":3,"video":false,"video_enable":false,"width":0})"},
    {"proxy list writes proxies only",
     [] {
       MrlProxyList l;
       l.FromJsonString(
           R"({"ip":"1.2.3.4","collection":"c","detectors":"d","proxies":[{"location":"bj","delay":30,"url":"ws://a","kcpurl":""}]})");
       return l.ToJsonString();
     },
     R"({"proxies":[{"delay":30,"kcpurl":"","location":"bj","url":"ws://a"}]})"},
    {"stream update writes only the set flags",
     [] {
       MrlStreamUpdateNotice n;
       n.FromJsonString(R"({"userId":"u","streamId":"s","params":{"video":false,"ext":{"a":1}}})");
       return n.ToJsonString();
     },
     R"({"params":{"video":false},"roomId":"","streamId":"s","userId":"u"})"},
    {"rebuild relation",
     [] {
       MrlRebuildRelationNotice n;
       n.FromJsonString(R"({"roomId":"r","userId":"u","peers":{"clientIP":{"addr":"1.1.1.1","location":"sh"}}})");
       return n.ToJsonString();
     },
     R"({"peers":{"clientIP":{"addr":"1.1.1.1","location":"sh"}},"roomId":"r","userId":"u"})"},
    {"user rejoin keeps info as text",
     [] {
       MrlUserRejoinNotice n;
       n.FromJsonString(R"({"userId":"u","info":{"b":2,"a":1}})");
       return n.ToJsonString();
     },
     R"({"info":"{\"a\":1,\"b\":2}","userId":"u"})"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, SignalBodyWriteTest, ::testing::ValuesIn(kWriteCases));

TEST(SignalBodyReadTest, StreamUpdateTellsUnsetFromFalse) {
  MrlStreamUpdateNotice unset;
  ASSERT_TRUE(unset.FromJsonString(R"({"params":{"video":true}})"));
  EXPECT_FALSE(unset.audio.has_value());
  ASSERT_TRUE(unset.video.has_value());
  EXPECT_TRUE(*unset.video);

  MrlStreamUpdateNotice set_false;
  ASSERT_TRUE(set_false.FromJsonString(R"({"params":{"audio":false,"ext":{"k":"v"}}})"));
  ASSERT_TRUE(set_false.audio.has_value());
  EXPECT_FALSE(*set_false.audio);
  EXPECT_EQ(R"({"k":"v"})", set_false.ext);
}

TEST(SignalBodyReadTest, UserBodyKeepsInfoObjectAsCompactText) {
  MrlUserBody user;
  ASSERT_TRUE(user.FromJsonString(
      R"({"roomId":"r","userId":"u","info":{"z":1, "a":"x"},"streams":[{"streamId":"s1","params":{"audio":true,"ext":{"stereo":true,"streamType":"screen"}}}]})"));
  EXPECT_EQ("r", user.room_id);
  EXPECT_EQ("u", user.user_id);
  EXPECT_EQ(R"({"a":"x","z":1})", user.info);
  ASSERT_EQ(1u, user.streams.size());
  EXPECT_EQ("s1", user.streams[0].stream_id);
  EXPECT_TRUE(user.streams[0].params.audio);
  EXPECT_EQ(1, user.streams[0].params.stereo);
  EXPECT_EQ("screen", user.streams[0].params.stream_type);
  EXPECT_TRUE(user.streams[0].params_json.isObject());
  // Written back: info is a text member, ext's stereo a bool.
  EXPECT_EQ(
      R"({"info":"{\"a\":\"x\",\"z\":1}","roomId":"r","streams":[{"params":{"abitrate":0,"acodec":"","audio":true,"audio_enable":false,"doLoopback":false,"ext":{"stereo":true,"streamRole":"","streamType":"screen"},"height":0,"sdpOffer":"","simulcast":1,"vbitrate":0,"vcodec":"","video":false,"video_enable":false,"width":0},"streamId":"s1"}],"userId":"u"})",
      user.ToJsonString());
}

TEST(SignalBodyReadTest, StreamParamsDefaultsAndLenientNumbers) {
  struct Case {
    const char* json;
    int simulcast;
    int width;
    bool video;
  };
  const Case cases[] = {
      {R"({})", 1, 0, false},
      {R"({"simulcast":3,"width":"640","video":1})", 3, 640, true},
      {R"({"simulcast":"x","width":[1],"video":"maybe"})", 1, 0, false},
      {R"([1,2])", 1, 0, false},
      {R"("text")", 1, 0, false},
  };
  for (const Case& c : cases) {
    MrlStreamParams p;
    ASSERT_TRUE(p.FromJsonString(c.json)) << c.json;
    EXPECT_EQ(c.simulcast, p.simulcast) << c.json;
    EXPECT_EQ(c.width, p.width) << c.json;
    EXPECT_EQ(c.video, p.video) << c.json;
  }
}

TEST(SignalBodyReadTest, TextThatIsNotJsonChangesNothing) {
  MrlSignalNode node;
  node.url = "ws://keep";
  EXPECT_FALSE(node.FromJsonString("{\"url\":"));
  EXPECT_EQ("ws://keep", node.url);
}

TEST(SignalBodyReadTest, JoinResult) {
  MrlJoinResult r;
  ASSERT_TRUE(r.FromJsonString(R"({
      "sessionId":"sess","rejoin":true,"silence":true,"total":3,"pagesize":"50","index":1,
      "isBig":1,"startup":1700000000123,"duration":"99","creator":"c",
      "raw":{"callId":"call","streams":["a","b"]},
      "value":[{"userId":"u1","streams":[]},{"userId":"u2"}]})"));
  EXPECT_EQ("sess", r.session_id);
  EXPECT_TRUE(r.rejoin);
  EXPECT_TRUE(r.silence);
  EXPECT_EQ(3, r.total);
  EXPECT_EQ(50, r.pagesize);
  EXPECT_EQ(1, r.index);
  EXPECT_EQ(1, r.is_big);
  EXPECT_EQ(1700000000123, r.startup);
  EXPECT_EQ(99, r.duration);
  EXPECT_EQ(0, r.lasttime);
  EXPECT_EQ("c", r.creator);
  EXPECT_EQ("call", r.call_id);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), r.streams);
  ASSERT_EQ(2u, r.users.size());
  EXPECT_EQ("u2", r.users[1].user_id);
  EXPECT_EQ("", r.users[1].info);
}

TEST(SignalBodyReadTest, JoinResultOfWrongShapesKeepsDefaults) {
  const char* shapes[] = {R"({"value":{},"raw":[],"total":"x"})", R"(null)", R"(7)",
                          R"({"raw":{"streams":"a"}})"};
  for (const char* s : shapes) {
    MrlJoinResult r;
    ASSERT_TRUE(r.FromJsonString(s)) << s;
    EXPECT_TRUE(r.users.empty()) << s;
    EXPECT_TRUE(r.streams.empty()) << s;
    EXPECT_EQ(0, r.total) << s;
  }
}

TEST(SignalBodyReadTest, QueryResult) {
  MrlQueryUserResult r;
  ASSERT_TRUE(r.FromJsonString(
      R"({"sessionId":"s","queryId":["a","b"],"values":[{"userId":"a","info":"txt"}]})"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), r.query_ids);
  ASSERT_EQ(1u, r.users.size());
  EXPECT_EQ("\"txt\"", r.users[0].info);
  EXPECT_EQ(R"({"sessionId":"s","value":[{"info":"\"txt\"","roomId":"","streams":[],"userId":"a"}]})",
            r.ToJsonString());
}

TEST(SignalBodyReadTest, Notices) {
  MrlPublishNotice pub;
  ASSERT_TRUE(pub.FromJsonString(
      R"({"info":"i","userId":"u","roomId":"r","streamId":"s","params":{"video":true,"simulcast":2}})"));
  EXPECT_EQ("i", pub.info);
  EXPECT_EQ("s", pub.stream_id);
  EXPECT_TRUE(pub.params.video);
  EXPECT_EQ(2, pub.params.simulcast);
  EXPECT_EQ(2, pub.params_json["simulcast"].asInt());

  MrlUnpublishNotice unpub;
  ASSERT_TRUE(unpub.FromJsonString(R"({"roomId":"r","userId":"u","streams":["s1","s2"]})"));
  EXPECT_EQ((std::vector<std::string>{"s1", "s2"}), unpub.streams);

  MrlMessageNotice msg;
  ASSERT_TRUE(msg.FromJsonString(R"({"roomId":"r","userId":"u","msg":"m","to":"t","seq":"4"})"));
  EXPECT_EQ(4, msg.seq);
  EXPECT_EQ(0, msg.cmdid);
  EXPECT_EQ("t", msg.to);

  MrlChangeNodeNotice change;
  ASSERT_TRUE(change.FromJsonString(
      R"({"roomId":"r","userId":"u","nodes":[{"url":"ws://n1","delay":5},{"kcpurl":"kcp://n2"}]})"));
  ASSERT_EQ(2u, change.nodes.size());
  EXPECT_EQ(5, change.nodes[0].delay);
  EXPECT_TRUE(change.nodes[1].IsValid());
  EXPECT_FALSE(MrlSignalNode().IsValid());

  MrlRebuildRelationNotice rebuild;
  ASSERT_TRUE(rebuild.FromJsonString(R"({"roomId":"r","userId":"u","peers":{}})"));
  EXPECT_EQ("", rebuild.addr);
}

TEST(SignalBodyReadTest, RequestBodiesReadBack) {
  MrlControlStreamRequest control;
  control.stream_id = "s";
  control.profile = 1;
  MrlControlStreamRequest back;
  ASSERT_TRUE(back.FromJsonString(control.ToJsonString()));
  EXPECT_EQ("s", back.stream_id);
  EXPECT_FALSE(back.audio_enable.has_value());
  ASSERT_TRUE(back.profile.has_value());
  EXPECT_EQ(1, *back.profile);

  MrlJoinRequest join;
  join.is_big = 1;
  join.info.nickname = "n";
  MrlJoinRequest join_back;
  ASSERT_TRUE(join_back.FromJsonString(join.ToJsonString()));
  EXPECT_EQ(1, join_back.is_big);
  ASSERT_TRUE(join_back.info.nickname.has_value());
  EXPECT_EQ("n", *join_back.info.nickname);
  EXPECT_FALSE(join_back.info.create.has_value());
}

}  // namespace
}  // namespace zelk
