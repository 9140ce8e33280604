#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/zcore_control/bean/mrl_client_observer.h"
#include "sdk/zcore_control/bean/mrl_join_config.h"
#include "sdk/zcore_control/bean/mrl_network_qos_param.h"
#include "sdk/zcore_control/bean/video_enc_param.h"

namespace zelk {
namespace {

TEST(MrlJoinConfigTest, DefaultsAreThoseTheEngineStartsFrom) {
  const MrlJoinConfig c;
  EXPECT_EQ(20, c.role);
  EXPECT_EQ(0, c.room_type);
  EXPECT_FALSE(c.silence);
  EXPECT_TRUE(c.quic_enabled);
  EXPECT_EQ(10000, c.connect_timeout_ms);
  EXPECT_FALSE(c.speed_connect);
  EXPECT_TRUE(c.log_report);
  EXPECT_TRUE(c.auto_recv_audio);
  EXPECT_TRUE(c.auto_recv_video);
  EXPECT_TRUE(c.aec);
  EXPECT_TRUE(c.ns);
  EXPECT_FALSE(c.agc);
  EXPECT_TRUE(c.agc2);
  EXPECT_FLOAT_EQ(10.0f, c.agc2_gain_db);
  EXPECT_TRUE(c.voice_detection_enable);
  EXPECT_FLOAT_EQ(20.0f, c.agc2_adaptive_digital_init_gain_db);
  EXPECT_FALSE(c.ns_level.has_value());
  EXPECT_FALSE(c.aec_dump_enable);
  EXPECT_FALSE(c.audio_omlsa_enable);
  EXPECT_EQ(-1, c.video_adaption_control);
  const std::vector<int32_t> thresholds = {
      c.meet_call_quality_upload_rate_interval, c.video_loss_rate_threshold,
      c.audio_loss_rate_threshold,              c.down_video_loss_rate_threshold,
      c.down_audio_loss_rate_threshold,         c.send_frame_rate_threshold,
      c.video_frame_render_interval_threshold,  c.audio_frame_render_interval_threshold};
  EXPECT_EQ((std::vector<int32_t>{2, 25, 30, 25, 30, 2, 600, 200}), thresholds);
  const std::string url = c.error_report_url;
  EXPECT_EQ(0u, url.rfind("https://", 0));
  EXPECT_EQ("/zelksdkreport", url.substr(url.size() - 14));
}

TEST(MrlJoinConfigTest, SilentRoomIsABigRoomWithSilence) {
  struct Case {
    int32_t room_type;
    bool silence, want;
  } const cases[] = {{1, true, true}, {1, false, false}, {0, true, false}, {2, true, false}};
  for (const Case& c : cases) {
    MrlJoinConfig config;
    config.room_type = c.room_type;
    config.silence = c.silence;
    EXPECT_EQ(c.want, config.IsSilentRoom()) << c.room_type << " " << c.silence;
  }
}

TEST(VideoEncParamTest, StartsAsTheCamerasBigLayer) {
  const VideoEncParam p;
  EXPECT_EQ(VideoEncParam::kCodecH264, p.codec_type);
  EXPECT_EQ(400, p.bitrate_kbps);
  EXPECT_EQ(640, p.width);
  EXPECT_EQ(360, p.height);
  EXPECT_EQ(15, p.fps);
  EXPECT_EQ(0, p.orientation_mode);
}

TEST(MrlNetworkQosParamTest, StartsPreferringDegradationOfTheBigStream) {
  const MrlNetworkQosParam q;
  EXPECT_EQ(MrlNetworkQosParam::kPreferDegradation, q.preference);
  EXPECT_EQ(0, q.api_video_stream_type);
}

// An engine implements the room-level operations only; the reserved slots
// keep their empty bodies.
class CountingObserver : public MrlClientObserver {
 public:
  void OnConnectLost() override { ++calls; }
  void OnTryToReConnect() override { ++calls; }
  void OnReConnectComplete() override { ++calls; }
  void OnError(int32_t, const std::string&) override { ++calls; }
  void OnEnterRoomSucceed(uint32_t, MrlClient*) override { ++calls; }
  void OnEnterRoomFailed(const std::string&, int32_t, const std::string&) override { ++calls; }
  void OnSyncRoom() override { ++calls; }
  void OnExitRoom(const std::string&, int32_t) override { ++calls; }
  void OnQueryUser(const std::vector<std::string>&, const std::vector<std::string>&) override {
    ++calls;
  }
  void OnRoomRecoverFailed(const std::string&, int32_t, const std::string&) override { ++calls; }
  void OnRemoteUserEnterRoom(const std::string&, const std::string&) override { ++calls; }
  void OnRemoteUserExitRoom(const std::string&, const std::string&, int32_t) override { ++calls; }
  void OnFirstAudioFrame(const std::string&) override { ++calls; }
  void OnFirstVideoFrameDecoded(const std::string&, int32_t, int32_t, int32_t, int32_t) override {
    ++calls;
  }
  void OnSendFirstLocalVideoFrame(int32_t) override { ++calls; }
  void OnSendFirstLocalAudioFrame() override { ++calls; }
  void OnUserVideoAvailable(const std::string&, int32_t, bool) override { ++calls; }
  void OnUserAudioAvailable(const std::string&, bool) override { ++calls; }
  void OnControlStreamFailed(const std::string&, int32_t, int32_t, bool) override { ++calls; }
  void OnRecvCustomCmdMsg(const std::string&, int32_t, int32_t, const std::string&,
                          int32_t) override {
    ++calls;
  }
  void OnRecvSEIMsg(const std::string&, const std::string&, int32_t) override { ++calls; }
  void OnVideoSwitch(const std::string&, bool, bool) override { ++calls; }
  int calls = 0;
};

TEST(MrlClientObserverTest, ReservedSlotsDoNothing) {
  CountingObserver observer;
  MrlClientObserver* base = &observer;
  base->OnReserved1();
  base->OnReserved2();
  base->OnReserved3();
  base->OnReserved4();
  base->OnExitRoom("room@app@user", MrlClientObserver::kExitRoomClosed);
  EXPECT_EQ(1, observer.calls);
}

}  // namespace
}  // namespace zelk
