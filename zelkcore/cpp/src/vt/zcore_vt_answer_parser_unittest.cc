/*
 * Checks the VT answer parser by feeding it small hand-built JSON answers and comparing codes,
 * messages and result fields. The builders stack: Unpadded encodes a payload, Token wraps it in
 * three dotted parts, WithUt and Answer place it under "data", and Parse runs the parser with the
 * fixed Params. A parameterized suite covers the failure codes; the plain tests cover accepted
 * answers, defaults, flag bits, padding, proxies and the IP lookup. Each test builds its own
 * input, so their order does not matter.
 */
#include "vt/zcore_vt_answer_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_helpers.h"
#include "rtc_base/base64.h"

namespace zelk {
namespace {

// Encode pads with "=" to a multiple of four; stripping that gives the parser the form whose
// padding it has to restore.
std::string Unpadded(const std::string& text) {
  std::string encoded = rtc::Base64::Encode(text);
  while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
  return encoded;
}

// The outer parts can be plain words because the parser decodes only the middle one.
std::string Token(const std::string& payload) { return "hdr." + Unpadded(payload) + ".sig1"; }

// An answer with `data_members` (JSON members, without braces) in "data".
std::string Answer(const std::string& data_members) {
  // The "code" member is there for shape only: the parser does not read it.
  return "{\"code\":0,\"data\":{" + data_members + "}}";
}

// `ut` is pasted between quotes without escaping, so it must not hold a quote or a backslash.
// `more` is further members of "data", given without a leading comma.
std::string WithUt(const std::string& ut, const std::string& more = "") {
  return Answer("\"ut\":\"" + ut + "\"" + (more.empty() ? "" : "," + more));
}

// Every text differs, so a value copied into the wrong field of the result shows up.
ZcoreVTRequestParams Params() {
  ZcoreVTRequestParams params;
  params.app_id = "app";
  params.room_id = "room";
  params.user_id = "user";
  params.sig = "secret-sig";
  params.comments = "note";
  return params;
}

// Returns a fresh answer for each call, so nothing from an earlier parse can make a check pass.
ZcoreVTAnswer Parse(const std::string& answer, const ZcoreVTRequestParams& params = Params()) {
  ZcoreVTAnswer out;
  ParseVTAnswer(answer, params, &out);
  return out;
}

// One bad answer and what it must give. `name` becomes part of the test's name, so GoogleTest
// needs it unique and made of letters, digits or underscores.
struct FailureCase {
  const char* name;
  std::string answer;
  int32_t code;
  const char* prefix;
};

class VTAnswerFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VTAnswerFailureTest, GivesItsCodeAndMessage) {
  const FailureCase& c = GetParam();
  ZcoreVTAnswer out = Parse(c.answer);
  EXPECT_EQ(c.code, out.code);
  // A position of 0 means the message begins with the prefix; the whole text is compared further
  // down.
  EXPECT_EQ(0u, out.message.find(c.prefix)) << out.message;
  // A failed answer must not leave a token in the result, even where "ut" itself was a readable
  // text.
  EXPECT_TRUE(out.result.ut.empty());
  // The application gets the whole answer back: for -1 as it came, else as JSON.
  if (c.code == kVTAnswerNotJson) {
    EXPECT_EQ(std::string(c.prefix) + c.answer, out.message);
  } else {
    Json::Value root;
    ASSERT_TRUE(ParseJson(c.answer, &root));
    // The parser prints the parsed root, not the text it received, so the expected message has to
    // go through the same serializer.
    EXPECT_EQ(std::string(c.prefix) + JsonValueToString(root), out.message);
  }
}

// The cases follow the order of the parser's checks, from the JSON itself to the payload.
// "NotJson" lacks its last closing brace, and "NoData" has "ut" beside "data" instead of inside
// it. "UtTwoParts" has a good payload but no third part, so the part count alone must reject it.
INSTANTIATE_TEST_SUITE_P(
    Codes, VTAnswerFailureTest,
    ::testing::Values(
        FailureCase{"NotJson", "{\"data\":{\"ut\":\"a.b.c\"}", -1,
                    "VT response data is not valid json format:"},
        FailureCase{"NoData", "{\"code\":0,\"ut\":\"a.b.c\"}", -2,
                    "No 'data' item in VT response: "},
        FailureCase{"NullData", "{\"data\":null}", -2, "No 'data' item in VT response: "},
        FailureCase{"DataNotObject", "{\"data\":\"x\"}", -2, "No 'data' item in VT response: "},
        FailureCase{"NoUt", Answer("\"trace\":\"t\""), -3, "No 'ut' item in VT response: "},
        FailureCase{"UtNotText", Answer("\"ut\":12"), -3, "No 'ut' item in VT response: "},
        FailureCase{"UtTwoParts", WithUt("hdr." + Unpadded("{\"m\":0}")), -4,
                    "UT item format is invalid: "},
        FailureCase{"UtEmptyMiddle", WithUt("hdr..sig"), -5,
                    "UT item does not contain correct payload: "},
        FailureCase{"PayloadNotJson", WithUt(Token("not json")), -6,
                    "Failed to parse UT payload: "},
        FailureCase{"PayloadNotBase64", WithUt("hdr.*$%.sig"), -6,
                    "Failed to parse UT payload: "},
        // One character past a multiple of four cannot be padded into Base64.
        FailureCase{"PayloadBadLength", WithUt("hdr.eyJtI.sig"), -6,
                    "Failed to parse UT payload: "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Fills every member the parser reads except the ip_accurate pair. Some numbers are given as texts
// ("26", "5000") to cover both accepted forms, and the report values all differ, so that two
// swapped fields would be noticed.
TEST(VTAnswerParserTest, ReadsAWholeAnswer) {
  const std::string ut = Token("{\"m\":0,\"canary\":{\"a\":1,\"b\":\"x\"}}");
  const std::string answer = Answer(
      "\"services\":{\"ip\":\"10.0.0.9\",\"collection\":\"http://c/dc\",\"detectors\":"
      "\"http://d/s\",\"proxies\":[{\"url\":\"ws://n1/\"}],\"timestamp\":1700000000123},"
      "\"trace\":\"tr-1\",\"ut\":\"" + ut + "\","
      "\"report\":{\"rtc\":{\"meet_call_quality_upload_rate_interval\":5,"
      "\"video_loss_rate_threshold\":\"26\",\"audio_loss_rate_threshold\":31,"
      "\"down_video_loss_rate_threshold\":27,\"down_audio_loss_rate_threshold\":32,"
      "\"send_frame_rate_threshold\":3,\"video_frame_render_interval_threshold\":700,"
      "\"audio_frame_render_interval_threshold\":300,\"audio_opus_encode_redundancy\":2.5}},"
      "\"settings\":{\"proxy_connect_strategy\":\"compete\",\"sdk_quic_enabled\":0,"
      "\"sdk_kcp_timeout\":\"5000\",\"sdk_tcc_enabled\":1,\"sdk_video_adaption_enabled\":1,"
      "\"sdk_svc_enabled\":1,\"extend\":\"2044\",\"sdk_video_svc_mode\":\"L1T2\","
      "\"sdk_video_can_close_enabled\":0,\"sdk_audio_adaption_enabled\":1,"
      "\"sdk_fec_redundancy_enabled\":1,\"sdk_fec_version\":\"2.0\","
      "\"sdk_base_on_demand_enabled\":1,\"mtr_report_interval\":60}");
  ZcoreVTAnswer out = Parse(answer);
  ASSERT_EQ(kVTAnswerOk, out.code) << out.message;
  const ZcoreVTResult& r = out.result;
  EXPECT_EQ("app", r.app_id);
  EXPECT_EQ("room", r.room_id);
  EXPECT_EQ("user", r.user_id);
  EXPECT_EQ("secret-sig", r.sig);
  EXPECT_EQ("note", r.comments);
  EXPECT_EQ(ut, r.ut);
  EXPECT_EQ("10.0.0.9", r.client_ip);
  EXPECT_EQ("http://c/dc", r.collection);
  EXPECT_EQ("http://d/s", r.detectors);
  EXPECT_EQ("tr-1", r.trace);
  // The number 1 and the text "x" end up in the same plain form, without quotes.
  EXPECT_EQ("a,1,b,x", r.canary);
  EXPECT_EQ(0, r.m);
  EXPECT_TRUE(out.has_services);
  EXPECT_FALSE(out.ip_inaccurate);
  EXPECT_TRUE(out.has_timestamp);
  // This value does not fit in 32 bits, so it also proves that the stamp is read as a 64-bit
  // number.
  EXPECT_EQ(1700000000123, out.timestamp_ms);
  Json::Value services;
  ASSERT_TRUE(ParseJson(r.services, &services));
  EXPECT_EQ("ws://n1/", services["proxies"][0]["url"].asString());
  // The services are expected on one line, so a serializer that indents its output would fail
  // here.
  EXPECT_EQ(r.services.find('\n'), std::string::npos);

  EXPECT_EQ(5, r.meet_call_quality_upload_rate_interval);
  EXPECT_EQ(26, r.video_loss_rate_threshold);
  EXPECT_EQ(31, r.audio_loss_rate_threshold);
  EXPECT_EQ(27, r.down_video_loss_rate_threshold);
  EXPECT_EQ(32, r.down_audio_loss_rate_threshold);
  EXPECT_EQ(3, r.send_frame_rate_threshold);
  EXPECT_EQ(700, r.video_frame_render_interval_threshold);
  EXPECT_EQ(300, r.audio_frame_render_interval_threshold);
  EXPECT_DOUBLE_EQ(2.5, r.audio_opus_encode_redundancy);

  EXPECT_EQ(1, r.proxy_connect_strategy);
  // The parser does not set this field; 1 is its default.
  EXPECT_EQ(1, r.log_report);
  EXPECT_EQ(0, r.sdk_quic_enabled);
  EXPECT_EQ(5000, r.sdk_kcp_timeout);
  EXPECT_EQ(1, r.sdk_tcc_enabled);
  EXPECT_EQ(1, r.sdk_video_adaption_enabled);
  EXPECT_EQ(1, r.sdk_svc_enabled);
  // "2044" is 0x2000 + 0x40 + 0x4, which are bits 13, 6 and 2. Bit 12 is clear, hence the 0 for
  // audio_dn2.
  EXPECT_EQ(2, r.extend_svc);
  EXPECT_EQ(32, r.extend_x264);
  EXPECT_EQ(0, r.extend_audio_dn2);
  EXPECT_EQ(1, r.extend_omlsa);
  EXPECT_EQ("L1T2", r.sdk_video_svc_mode);
  EXPECT_EQ(0, r.sdk_video_can_close_enabled);
  EXPECT_EQ(1, r.sdk_audio_adaption_enabled);
  EXPECT_EQ(1, r.sdk_fec_redundancy_enabled);
  EXPECT_EQ("2.0", r.sdk_fec_version);
  EXPECT_EQ(1, r.sdk_base_on_demand_enabled);
  EXPECT_EQ(60, r.mtr_report_interval);
}

// Each member here is present but unusable: a text with a stray letter, 2^32, a boolean, a zero,
// an unknown word, a fraction, an unlisted mode, nine hexadecimal digits, a number for a text, and
// null. The answer as a whole must still be accepted.
TEST(VTAnswerParserTest, DefaultsStandForMissingAndUnreadableKeys) {
  // The thresholds are compared with a fresh result, so their defaults can change freely. The
  // other expectations spell out the default and must be changed along with it.
  const ZcoreVTResult defaults;
  ZcoreVTAnswer out = Parse(WithUt(
      Token("{\"m\":0}"),
      "\"report\":{\"rtc\":{\"video_loss_rate_threshold\":\"2x\","
      "\"audio_loss_rate_threshold\":4294967296,\"send_frame_rate_threshold\":true,"
      "\"audio_opus_encode_redundancy\":0}},"
      "\"settings\":{\"proxy_connect_strategy\":\"random\",\"sdk_kcp_timeout\":1.5,"
      "\"sdk_video_svc_mode\":\"L2T3\",\"extend\":\"123456789\",\"sdk_fec_version\":3,"
      "\"mtr_report_interval\":null}"));
  ASSERT_EQ(kVTAnswerOk, out.code) << out.message;
  const ZcoreVTResult& r = out.result;
  EXPECT_FALSE(out.has_services);
  EXPECT_TRUE(r.services.empty());
  EXPECT_EQ(defaults.video_loss_rate_threshold, r.video_loss_rate_threshold);
  EXPECT_EQ(defaults.audio_loss_rate_threshold, r.audio_loss_rate_threshold);
  EXPECT_EQ(defaults.send_frame_rate_threshold, r.send_frame_rate_threshold);
  // Zero is a valid number but not a positive one, so the default stays.
  EXPECT_DOUBLE_EQ(10.0, r.audio_opus_encode_redundancy);
  EXPECT_EQ(0, r.proxy_connect_strategy);
  EXPECT_EQ(10000, r.sdk_kcp_timeout);
  EXPECT_EQ("L1T4", r.sdk_video_svc_mode);
  EXPECT_EQ(0, r.extend_svc);
  EXPECT_EQ(0, r.extend_omlsa);
  EXPECT_EQ("1.0", r.sdk_fec_version);
  EXPECT_EQ(0, r.mtr_report_interval);
  EXPECT_EQ("", r.canary);
}

// "3000" sets bits 13 and 12, "4" only bit 2, and "ffffffff" is the longest text taken. The
// refused ones are too long, empty, or hold a character that is no hexadecimal digit, such as the
// "x" of "0x44".
TEST(VTAnswerParserTest, ExtendBits) {
  struct Case {
    const char* text;
    bool taken;
    int32_t svc, x264, dn2;
    uint8_t omlsa;
  } cases[] = {{"2044", true, 2, 32, 0, 1},   {"3000", true, 0, 0, 2048, 1},
               {"4", true, 2, 0, 0, 0},       {"ffffffff", true, 2, 32, 2048, 1},
               {"123456789", false, 0, 0, 0, 0}, {"", false, 0, 0, 0, 0},
               {"20g4", false, 0, 0, 0, 0},   {"0x44", false, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    // Needs to be new for each case: a refused text changes nothing, so a reused result would
    // still show the flags of the case before.
    ZcoreVTResult r;
    EXPECT_EQ(c.taken, ParseVTExtendFlags(c.text, &r)) << c.text;
    EXPECT_EQ(c.svc, r.extend_svc) << c.text;
    EXPECT_EQ(c.x264, r.extend_x264) << c.text;
    EXPECT_EQ(c.dn2, r.extend_audio_dn2) << c.text;
    EXPECT_EQ(c.omlsa, r.extend_omlsa) << c.text;
  }
}

// The payloads have 7, 4, 8 and 9 bytes. Without padding that is 10, 6, 11 and 12 characters, so
// two, two, one and no "=" have to be added. "[12]" also shows that a payload which is JSON but no
// object is accepted.
TEST(VTAnswerParserTest, UnpaddedPayloadsArePadded) {
  struct Case {
    const char* payload;
    size_t encoded_size;
  } cases[] = {{"{\"m\":2}", 10}, {"[12]", 6}, {"{\"m\":22}", 11}, {"{\"m\":222}", 12}};
  for (const Case& c : cases) {
    const std::string encoded = Unpadded(c.payload);
    // Guards the table itself: if a payload is edited and its length changes, the case might no
    // longer need the padding it is meant to test.
    ASSERT_EQ(c.encoded_size, encoded.size()) << c.payload;
    ZcoreVTAnswer out = Parse(WithUt("h." + encoded + ".s"));
    EXPECT_EQ(kVTAnswerOk, out.code) << c.payload << ": " << out.message;
    EXPECT_EQ(c.payload, out.payload);
  }
}

TEST(VTAnswerParserTest, MOfOneIsStored) {
  ZcoreVTAnswer out = Parse(WithUt(Token("{\"m\":1,\"canary\":{}}")));
  ASSERT_EQ(kVTAnswerOk, out.code);
  EXPECT_EQ(1, out.result.m);
}

// The answer brings its own proxy, so the test can tell replacing from appending: exactly one
// entry, the request's, may remain.
TEST(VTAnswerParserTest, ProxiesOfTheRequestReplaceTheAnswers) {
  ZcoreVTRequestParams params = Params();
  Json::Value node;
  node["url"] = "ws://mine/";
  params.proxies.push_back(node);
  ZcoreVTAnswer out = Parse(
      WithUt(Token("{}"), "\"services\":{\"proxies\":[{\"url\":\"ws://theirs/\"}]}"), params);
  ASSERT_EQ(kVTAnswerOk, out.code);
  Json::Value services;
  ASSERT_TRUE(ParseJson(out.result.services, &services));
  ASSERT_EQ(1u, services["proxies"].size());
  EXPECT_EQ("ws://mine/", services["proxies"][0]["url"].asString());
}

// Only a false flag together with a URL counts, and the text "false" is as good as the boolean. A
// false flag alone, a true or null flag, and a URL alone all leave the address as accurate.
TEST(VTAnswerParserTest, InaccurateIpNeedsAnIpUrl) {
  struct Case {
    const char* services;
    bool inaccurate;
  } cases[] = {
      {"{\"ip_accurate\":false,\"ip_url\":\"https://x/ip\"}", true},
      {"{\"ip_accurate\":\"false\",\"ip_url\":\"https://x/ip\"}", true},
      {"{\"ip_accurate\":false}", false},
      {"{\"ip_accurate\":true,\"ip_url\":\"https://x/ip\"}", false},
      {"{\"ip_accurate\":null,\"ip_url\":\"https://x/ip\"}", false},
      {"{\"ip_url\":\"https://x/ip\"}", false},
  };
  for (const Case& c : cases) {
    ZcoreVTAnswer out =
        Parse(WithUt(Token("{}"), std::string("\"services\":") + c.services));
    EXPECT_EQ(c.inaccurate, out.ip_inaccurate) << c.services;
    if (c.inaccurate) {
      EXPECT_EQ("https://x/ip", out.ip_url);
    }
  }
}

// One `ip` runs through all three calls on purpose: the last check shows that neither failure
// touched the address found first. "{}" under "data" is valid JSON without an address, while
// "<html>" is not JSON, and only `not_json` tells them apart.
TEST(VTAnswerParserTest, ClientIpAnswer) {
  std::string ip;
  bool not_json = false;
  EXPECT_TRUE(ParseClientIpAnswer("{\"data\":{\"ip\":\"1.2.3.4\"}}", &ip, &not_json));
  EXPECT_EQ("1.2.3.4", ip);
  EXPECT_FALSE(ParseClientIpAnswer("{\"data\":{}}", &ip, &not_json));
  EXPECT_FALSE(not_json);
  EXPECT_FALSE(ParseClientIpAnswer("<html>", &ip, &not_json));
  EXPECT_TRUE(not_json);
  EXPECT_EQ("1.2.3.4", ip);
}

TEST(VTAnswerParserTest, ClientIdJoinsRoomAppAndUser) {
  EXPECT_EQ("room@app@user", MakeVTClientId(Params()));
}

}  // namespace
}  // namespace zelk
