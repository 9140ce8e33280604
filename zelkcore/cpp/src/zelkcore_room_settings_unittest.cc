// What a room is entered with: the field trials of its service settings,
// the join configuration and its log line, and the experimental settings.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelkcore_field_trials.h"
#include "zelkcore_impl.h"
#include "zelkcore_join_config.h"
#include "zelkcore_test_util.h"

namespace zelk {
namespace {

// Each trial is a name and a value, both closed by "/", so pieces join by plain concatenation. A
// piece without its last slash would make the next trial's name part of its value.
constexpr char kFixed[] =
    "ZELK-DisableWarningLog/Enabled/WebRTC-Pacer-PadInSilence/Enabled/"
    "WebRTC-SpsPpsIdrIsH264Keyframe/Enabled/"
    "WebRTC-FlexFEC-03-Advertised/Enabled/WebRTC-FlexFEC-03/Enabled/WebRTC-SendNackDelayMs/10/";

TEST(ZELKCoreFieldTrialsTest, DefaultResultGivesTheGoldenText) {
  const std::string want = std::string(kFixed) +
                           "Zelk-BweTcc/Disabled/Zelk-CustomizeVideoAdaption/Disabled/"
                           "Zelk-SVC/Disabled/Zelk-X264/Disabled/Zelk-AudioDn2/Disabled/"
                           "Zelk-VideoSVCMode/mode:L1T4/Zelk-VideoCanbeClosed/Enabled/"
                           "Zelk-AudioAdaption/Disabled/Zelk-FECRedundancy/Disabled/"
                           "Zelk-FECVersion/version:1.0/Zelk-VideoNego/Disabled/";
  // Equality over the whole string pins names, values and order together, so adding or moving a
  // trial in the builder means changing this text and the one in the next test. The -1 leaves the
  // user's adaption trial out.
  EXPECT_EQ(BuildServiceFieldTrials(ZcoreVTResult(), -1), want);
}

TEST(ZELKCoreFieldTrialsTest, EverySwitchOnAndTheUsersAdaptionOff) {
  ZcoreVTResult r;
  r.sdk_tcc_enabled = 1;
  r.sdk_video_adaption_enabled = 1;
  r.extend_svc = 2;  // the extend bit alone turns SVC on
  // Each extend value is a single bit other than 1 (32 is 1 << 5, 2048 is 1 << 11), so a builder
  // that compared these fields with 1 would give Disabled here and fail.
  r.extend_x264 = 32;
  r.extend_audio_dn2 = 2048;
  r.sdk_video_svc_mode = "L1T2";
  // This switch is on by default, so it takes a 0 to show its other text. The expected string has
  // Disabled here among the Enabled ones.
  r.sdk_video_can_close_enabled = 0;
  r.sdk_audio_adaption_enabled = 1;
  r.sdk_fec_redundancy_enabled = 1;
  r.sdk_fec_version = "2.1";
  // Drives Zelk-VideoNego, whose name does not resemble the field's.
  r.sdk_base_on_demand_enabled = 1;
  const std::string want = std::string(kFixed) +
                           "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/"
                           "Zelk-UserControlVideoAdaption/Disabled/"
                           "Zelk-SVC/Enabled/Zelk-X264/Enabled/Zelk-AudioDn2/Enabled/"
                           "Zelk-VideoSVCMode/mode:L1T2/Zelk-VideoCanbeClosed/Disabled/"
                           "Zelk-AudioAdaption/Enabled/Zelk-FECRedundancy/Enabled/"
                           "Zelk-FECVersion/version:2.1/Zelk-VideoNego/Enabled/";
  // The 0 is an explicit off: it adds the Zelk-UserControlVideoAdaption trial with Disabled,
  // between the service's adaption trial and SVC, where -1 adds nothing.
  EXPECT_EQ(BuildServiceFieldTrials(r, 0), want);
}

TEST(ZELKCoreFieldTrialsTest, UserAdaptionSwitch) {
  const struct {
    // Only 0 and 1 yield a trial. 2 is handled like the unset -1, not taken as "nonzero means on".
    int32_t control;
    const char* piece;  // null: no such trial
  } kCases[] = {{-1, nullptr},
                {1, "Zelk-UserControlVideoAdaption/Enabled/"},
                {0, "Zelk-UserControlVideoAdaption/Disabled/"},
                {2, nullptr}};
  for (const auto& c : kCases) {
    const std::string text = BuildServiceFieldTrials(ZcoreVTResult(), c.control);
    if (c.piece) {
      EXPECT_NE(text.find(c.piece), std::string::npos) << c.control;
    } else {
      EXPECT_EQ(text.find("Zelk-UserControlVideoAdaption"), std::string::npos) << c.control;
    }
  }
}

// The FEC version is free text from the service: one holding "/" would end
// its trial and switch others (here SRTP and FlexFEC) by itself.
TEST(ZELKCoreFieldTrialsTest, HostileServiceValuesStayOut) {
  const struct {
    const char* fec_version;
    const char* svc_mode;
    // Names in the order the builder reports them, since the vectors are compared element by
    // element. The last case therefore lists the SVC mode before the FEC version, as they also
    // stand in the text.
    std::vector<std::string> refused;
  } kCases[] = {
      {"1.0/WebRTC-FlexFEC-03/Disabled", "L1T4", {"Zelk-FECVersion"}},
      {"/", "L1T4", {"Zelk-FECVersion"}},
      {"1.0", "L1T4/WebRTC-DisableSrtp/Enabled", {"Zelk-VideoSVCMode"}},
      {"2/", "/", {"Zelk-VideoSVCMode", "Zelk-FECVersion"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fec_version);
    ZcoreVTResult r;
    r.sdk_fec_version = c.fec_version;
    r.sdk_video_svc_mode = c.svc_mode;
    std::vector<std::string> refused;
    const std::string text = BuildServiceFieldTrials(r, -1, &refused);
    EXPECT_EQ(refused, c.refused);
    // The search includes the value because the fixed part rightly holds
    // "WebRTC-FlexFEC-03/Enabled/"; looking for the name alone would fail every time.
    EXPECT_EQ(text.find("WebRTC-FlexFEC-03/Disabled"), std::string::npos);
    EXPECT_EQ(text.find("WebRTC-DisableSrtp"), std::string::npos);
    // A refused trial is dropped whole, name included. Leaving the name without a value would
    // shift every later name and value by one.
    for (const std::string& name : c.refused) EXPECT_EQ(text.find(name), std::string::npos);
    // The rest of the text is whole: it still ends with the last trial.
    EXPECT_EQ(text.substr(text.size() - 24), "Zelk-VideoNego/Disabled/");
  }
  // An empty value gives no trial and no warning.
  ZcoreVTResult empty;
  empty.sdk_fec_version = "";
  std::vector<std::string> refused;
  EXPECT_EQ(BuildServiceFieldTrials(empty, -1, &refused).find("Zelk-FECVersion"),
            std::string::npos);
  EXPECT_TRUE(refused.empty());
}

TEST(ZELKCoreJoinConfigTest, FilledFromRoomVtAndDevice) {
  ZELKCoreRoomParams params;
  params.appId = "app";
  params.roomId = "room";
  params.userId = "alice";
  params.role = 21;
  params.fieldTrial = "Zelk-Mine/Enabled/";
  ZcoreVTResult r;
  r.ut = "header.payload.signature";
  r.sig = "secret-sig";
  r.services = "{\"proxies\":[\"wss://127.0.0.1:4443/ws?token=abc\"]}";
  r.client_ip = "127.0.0.1";
  r.proxy_connect_strategy = 1;
  r.sdk_quic_enabled = 0;
  // Carried over unchanged as connect_timeout_ms, even though QUIC is switched off in this same
  // result.
  r.sdk_kcp_timeout = 7000;
  r.extend_omlsa = 1;
  r.meet_call_quality_upload_rate_interval = 5;
  MrlDeviceInfo device;
  device.device = "box";
  device.version = "1.2.3";
  MrlJoinConfig c;
  c.room_type = 1;  // experimental settings are kept
  FillJoinConfig(&c, params, r, device);
  // The ids are built by joining with "@": room "room" and app "app" give "room@app", and the user
  // "alice" is appended to that for the client id.
  EXPECT_EQ(c.room_internal_Id, "room@app");
  EXPECT_EQ(c.client_id, "room@app@alice");
  EXPECT_EQ(c.token, r.ut);
  EXPECT_EQ(c.user_sig, "secret-sig");
  EXPECT_EQ(c.role, 21);
  EXPECT_TRUE(c.speed_connect);
  EXPECT_FALSE(c.quic_enabled);
  EXPECT_EQ(c.connect_timeout_ms, 7000);
  EXPECT_TRUE(c.audio_omlsa_enable);
  EXPECT_EQ(c.meet_call_quality_upload_rate_interval, 5);
  EXPECT_EQ(c.device, "box");
  EXPECT_EQ(c.version, "1.2.3");
  EXPECT_EQ(c.field_trial, "Zelk-Mine/Enabled/");
  EXPECT_EQ(c.room_type, 1);

  // The log line must leave out the token, the signature and the query of each proxy URL, which
  // can carry a token of its own.
  const std::string line = RoomParamsToString(c);
  EXPECT_EQ(line.find(r.ut), std::string::npos);
  EXPECT_EQ(line.find("secret-sig"), std::string::npos);
  EXPECT_EQ(line.find("token=abc"), std::string::npos);
  // Only the part from "?" on is cut, so the log still shows which proxy was offered.
  EXPECT_NE(line.find("wss://127.0.0.1:4443/ws"), std::string::npos);
  EXPECT_NE(line.find(" role: audience"), std::string::npos);
  EXPECT_NE(line.find(" roomType: big"), std::string::npos);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(line.rfind("room_params:[", 0), 0u);
}

TEST(ZELKCoreJoinConfigTest, RoleNames) {
  EXPECT_STREQ(RoleToString(20), "anchor");
  EXPECT_STREQ(RoleToString(21), "audience");
  // An unknown role gives an empty string, not null; EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(RoleToString(22), "");
}

// Runs settings against an engine that has not been initialized, as CallExperimentalAPI is usable
// before that. The helpers read engine state on the engine thread: Invoke blocks until the lambda
// has run there and returns a copy, so the test thread does not read the live objects.
class ZELKCoreExperimentalTest : public ::testing::Test {
 protected:
  MrlJoinConfig Config() {
    return engine_.engine_thread()->Invoke<MrlJoinConfig>(
        RTC_FROM_HERE, [&] { return engine_.join_config_for_testing(); });
  }
  ZcoreVTRequestParams VtParams() {
    return engine_.engine_thread()->Invoke<ZcoreVTRequestParams>(
        RTC_FROM_HERE, [&] { return engine_.vt_params_for_testing(); });
  }
  int32_t LogLevel() {
    return engine_.engine_thread()->Invoke<int32_t>(
        RTC_FROM_HERE, [&] { return engine_.log_level_for_testing(); });
  }
  // A new engine for each test, so settings from one do not reach the next.
  ZELKCoreImpl engine_;
};

// The result tells only whether the text could be parsed: -1 for null or empty, -2 for broken
// JSON, otherwise 0. A value out of range or of the wrong type, such as "1" in quotes, is skipped
// and still gives 0.
TEST_F(ZELKCoreExperimentalTest, ResultsAndIgnoredValues) {
  const struct {
    const char* json;
    int32_t result;
  } kCases[] = {
      {nullptr, -1},
      {"", -1},
      {"{not json", -2},
      {"{}", 0},
      {"{\"zelk.global.config\":{\"room_type\":2}}", 0},
      {"{\"zelk.global.config\":{\"room_type\":\"1\",\"silence\":3}}", 0},
      {"{\"zelk.video.params\":{\"anything\":1}}", 0},
  };
  // Compared with a snapshot, not with constants, so the test holds whatever the defaults are.
  const MrlJoinConfig before = Config();
  for (const auto& c : kCases) {
    EXPECT_EQ(engine_.CallExperimentalAPI(c.json), c.result) << (c.json ? c.json : "null");
  }
  const MrlJoinConfig after = Config();
  EXPECT_EQ(after.room_type, before.room_type);
  EXPECT_EQ(after.silence, before.silence);
}

TEST_F(ZELKCoreExperimentalTest, GlobalAppAndAudioSections) {
  ASSERT_EQ(
      engine_.CallExperimentalAPI(
          "{\"zelk.global.config\":{\"api_url\":\"https://127.0.0.1:1\","
          "\"api_url_backup\":\"https://127.0.0.1:2\",\"sdk_domain\":\"https://127.0.0.1:3/r\","
          "\"room_type\":1,\"silence\":1,\"proxies\":[\"wss://a\",{\"k\":1}],"
          "\"native_log\":{\"enable\":true,\"level\":4}},"
          "\"zelk.app.config\":{\"comments\":\"hello\"},"
          "\"zelk.audio.config\":{\"ns_level\":3,\"aec\":false,\"agc\":true,"
          "\"agc2_gain_db\":7.5,\"aec_dump_enable\":true,\"aec_dump_file_path\":\"/tmp/d\","
          "\"voice_detection_enable\":false,\"audio_omlsa_file_path\":\"/tmp/g\"}}"),
      0);
  const MrlJoinConfig c = Config();
  // One call feeds three places: the API URLs, proxies and comments go to the VT request, the
  // report URL and audio settings to the join configuration, and the log level to the engine
  // itself.
  const ZcoreVTRequestParams vt = VtParams();
  EXPECT_EQ(vt.api_url, "https://127.0.0.1:1");
  EXPECT_EQ(vt.backup_api_url, "https://127.0.0.1:2");
  // The object {"k":1} counts too: entries that are not strings are kept.
  ASSERT_EQ(vt.proxies.size(), 2u);
  EXPECT_EQ(vt.comments, "hello");
  EXPECT_EQ(c.error_report_url, "https://127.0.0.1:3/r");
  EXPECT_TRUE(c.IsSilentRoom());
  EXPECT_EQ(LogLevel(), 4);
  EXPECT_EQ(c.ns_level, std::optional<int32_t>(3));
  EXPECT_FALSE(c.aec);
  EXPECT_TRUE(c.agc);
  EXPECT_FLOAT_EQ(c.agc2_gain_db, 7.5f);
  EXPECT_TRUE(c.aec_dump_enable);
  EXPECT_EQ(c.aec_dump_file_path, "/tmp/d");
  EXPECT_FALSE(c.voice_detection_enable);
  EXPECT_EQ(c.audio_omlsa_file_path, "/tmp/g");

  // A level out of range is ignored; a dump without a path is off; an
  // audio section without the gain-table path clears the OM-LSA flag.
  ASSERT_EQ(engine_.CallExperimentalAPI("{\"zelk.global.config\":{\"native_log\":{\"level\":5}},"
                                        "\"zelk.audio.config\":{\"aec_dump_enable\":true}}"),
            0);
  // Still the 4 of the first call: 5 is neither clamped nor does it reset the level.
  EXPECT_EQ(LogLevel(), 4);
  // The "/tmp/d" given in the first call does not count; the path has to come in the same audio
  // section as the enable flag.
  EXPECT_FALSE(Config().aec_dump_enable);
  EXPECT_FALSE(Config().audio_omlsa_enable);
}

TEST_F(ZELKCoreExperimentalTest, LogLineHidesQueries) {
  test::ThreadLogSink log;
  ASSERT_EQ(engine_.CallExperimentalAPI(
                "{\"zelk.global.config\":{\"proxies\":[\"kcp://127.0.0.1:9000?auth=s3cr3t\"]}}"),
            0);
  // Shows that the line was really logged; without this, the zero count below would also pass if
  // nothing had been written.
  EXPECT_EQ(log.Count("CallExperimentalAPI, jsonStr: "), 1);
  EXPECT_EQ(log.Count("s3cr3t"), 0);
}

}  // namespace
}  // namespace zelk
