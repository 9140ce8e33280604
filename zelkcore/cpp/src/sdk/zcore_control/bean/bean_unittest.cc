#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/zcore_control/bean/fake_mrl_stream.h"
#include "sdk/zcore_control/bean/mrl_room.h"
#include "sdk/zcore_control/bean/mrl_room_info.h"
#include "sdk/zcore_control/bean/mrl_stream_config.h"
#include "sdk/zcore_control/bean/mrl_stream_config_builder.h"
#include "sdk/zcore_control/bean/mrl_user.h"
#include "sdk/zcore_webrtc/bean/mrl_media_config.h"

namespace zelk {
namespace {

TEST(MrlMediaConfigTest, DefaultVideoBitrate) {
  struct Case {
    int width, height, want;
  } const cases[] = {
      {640, 360, 400},     // exact match
      {1000, 100, 500},    // no match: threshold 307200
      {7680, 4320, 10000}, // the largest exact size
      {160, 90, 100},      {320, 240, 200},  {1280, 720, 1000}, {1920, 1080, 2000},
      {2540, 1440, 5000},  {2560, 1440, 10000},  {100, 100, 100},  {200, 200, 200},   {8000, 8000, 10000},
      {0, 0, 100},         {480, 360, 350},  {960, 720, 800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, MrlMediaConfig::DefaultVideoBitrate(c.width, c.height))
        << c.width << "x" << c.height;
  }
}

TEST(MrlMediaConfigTest, CheckVideoInfoBitrate) {
  struct Case {
    int width, height, bitrate, want;
  } const cases[] = {
      {1280, 720, 5000, 3000}, {1280, 720, 0, 1000},  {320, 180, 10, 50},
      {1280, 720, -5, 1000},   {160, 120, 20, 30},    {160, 120, 301, 300},
      {640, 480, 1500, 1000},  {1920, 1080, 100, 500}, {2540, 1440, 9000, 8000}, {2560, 1440, 9000, 9000},
      {3840, 2160, 100, 5000}, {7680, 4320, 99999, 99999}, {640, 360, 700, 700},
  };
  for (const Case& c : cases) {
    MrlVideoInfo layer{c.width, c.height, c.bitrate};
    MrlMediaConfig::CheckVideoInfoBitrate(&layer);
    EXPECT_EQ(c.want, layer.bitrate) << c.width << "x" << c.height << "@" << c.bitrate;
  }
}

TEST(MrlStreamConfigBuilderTest, FpsAndAudioQualityTables) {
  struct Case {
    int fps, quality;
    int want_fps, want_bps, want_stereo, want_rate;
  } const cases[] = {
      {0, 3, 1, 128, 1, 48},  {90, 7, 60, 50, 0, 48}, {1, 1, 1, 16, 0, 16},
      {30, 2, 30, 50, 0, 48}, {-4, 0, 1, 50, 0, 48},  {60, 3, 60, 128, 1, 48},
  };
  for (const Case& c : cases) {
    MrlStreamConfigBuilder b;
    b.SetFps(c.fps);
    b.SetAudioQuality(c.quality);
    auto config = MrlStreamConfigBuilder::CreateConfig(b);
    EXPECT_EQ(c.want_fps, config->media_config->fps) << c.fps;
    EXPECT_EQ(c.quality, config->audio_quality);
    EXPECT_EQ(c.want_bps, config->media_config->audio_bps) << c.quality;
    EXPECT_EQ(c.want_stereo, config->media_config->stereo) << c.quality;
    EXPECT_EQ(c.want_rate, config->media_config->audio_sample_rate) << c.quality;
  }
}

TEST(MrlStreamConfigBuilderTest, LocalAndRemoteSources) {
  MrlStreamConfigBuilder local;
  local.SetIsLocal(true);
  local.SetVideoEnable(true);
  local.SetSourceHasVideo(false);
  local.SetOrientationMode(1);
  local.SetStreamId("cam").SetSimulcastLayers({{1280, 720, 1500}, {320, 180, 0}});
  auto lc = MrlStreamConfigBuilder::CreateConfig(local);
  const MrlMediaConfig& lm = *lc->media_config;
  EXPECT_TRUE(lm.source_has_video);  // copies the stream's own values
  EXPECT_TRUE(lm.source_has_audio);
  EXPECT_TRUE(lm.source_video_enable);
  EXPECT_FALSE(lm.source_audio_enable);
  EXPECT_EQ("cam", lc->stream_id);
  ASSERT_EQ(2u, lm.layers.size());
  EXPECT_EQ(320, lm.layers[0].width);  // sorted smallest first
  EXPECT_EQ(200, lm.layers[0].bitrate);
  EXPECT_EQ(1500, lm.layers[1].bitrate);
  EXPECT_EQ(1700, lm.video_bps);
  EXPECT_EQ(2, lm.simulcast);
  EXPECT_EQ(1280, lm.width);
  EXPECT_EQ(2, lm.orientation_mode);

  MrlStreamConfigBuilder remote;
  remote.SetSourceHasVideo(true);
  remote.SetSourceAudioEnable(true);
  remote.SetSimulcastCount(3);
  remote.SetVideoBitrate(800);
  remote.SetSimulcastLayers({{640, 360, 0}});
  auto rc = MrlStreamConfigBuilder::CreateConfig(remote);
  EXPECT_TRUE(rc->media_config->source_has_video);
  EXPECT_FALSE(rc->media_config->source_has_audio);
  EXPECT_TRUE(rc->media_config->source_audio_enable);
  EXPECT_EQ(3, rc->media_config->simulcast);
  EXPECT_TRUE(rc->media_config->layers.empty());
  EXPECT_EQ(800, rc->media_config->video_bps);
  EXPECT_EQ(0, rc->media_config->orientation_mode);
}

struct UpdateCase {
  const char* name;
  std::vector<MrlVideoInfo> initial;
  int initial_fps;
  std::vector<MrlVideoInfo> next;
  int next_fps;
  bool encodings, top, count;
};

class UpdateVideoInfosTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateVideoInfosTest, ReportsChanges) {
  const UpdateCase& c = GetParam();
  auto config = MrlStreamConfig::Create();
  bool a = false, b = false, d = false;
  config->UpdateVideoInfos(c.initial, c.initial_fps, &a, &b, &d);
  bool encodings = false, top = false, count = false;
  config->UpdateVideoInfos(c.next, c.next_fps, &encodings, &top, &count);
  EXPECT_EQ(c.encodings, encodings) << c.name;
  EXPECT_EQ(c.top, top) << c.name;
  EXPECT_EQ(c.count, count) << c.name;
}

const std::vector<MrlVideoInfo> kTwo = {{320, 180, 200}, {1280, 720, 1500}};

const UpdateCase kUpdateCases[] = {
    {"same layers in another order", kTwo, 15, {{1280, 720, 1500}, {320, 180, 200}}, 15,
     false, false, false},
    {"changed top bitrate", kTwo, 15, {{320, 180, 200}, {1280, 720, 1200}}, 15, true, true, false},
    {"changed bottom layer", kTwo, 15, {{320, 240, 200}, {1280, 720, 1500}}, 15, true, false, false},
    {"one layer more", kTwo, 15, {{320, 180, 200}, {640, 360, 500}, {1280, 720, 1500}}, 15, false,
     false, true},
    {"empty after empty", {}, 15, {}, 15, false, false, false},
    {"fps change", kTwo, 15, kTwo, 20, true, true, false},
    {"fps 0 repeated", kTwo, 0, kTwo, 0, false, false, false},
    {"fps 90 repeated", kTwo, 90, kTwo, 90, false, false, false},
    {"fps 90 then 60", kTwo, 90, kTwo, 60, false, false, false},
    {"unset bitrate repeated", {{640, 360, 0}}, 15, {{640, 360, 0}}, 15, false, false, false},
    {"out of range bitrate repeated", {{640, 360, 9000}}, 15, {{640, 360, 9000}}, 15, false, false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Layers, UpdateVideoInfosTest, ::testing::ValuesIn(kUpdateCases));

TEST(MrlStreamConfigTest, UpdateOfEmptyListZeroesBitrate) {
  auto config = MrlStreamConfig::Create();
  config->media_config->video_bps = 900;
  bool a = false, b = false, c = false;
  config->UpdateVideoInfos({}, 15, &a, &b, &c);
  EXPECT_EQ(0, config->media_config->video_bps);
  EXPECT_EQ(0, config->media_config->simulcast);
  EXPECT_FALSE(a || b || c);
}

TEST(MrlStreamConfigTest, ToStringOfLocalAndRemote) {
  MrlStreamConfigBuilder b;
  b.SetIsLocal(true);
  b.SetFps(15);
  b.SetAudioCodec("OPUS").SetAudioOptions({{"aec", "1"}, {"agc", "0"}});
  EXPECT_EQ(
      "MrlStreamConfig:[has_audio:1  has_video: 1  audio_enable: 0  video_enable: 0  is_local: 1"
      "  audio_codec: OPUS  video_codec:   audio_bps: 50  video_bps: 0  fps: 15  simulcast: 0"
      "  audio_processing: 0 audio options:{aec:1,agc:0,}  enable_dtls_srtp: 1]",
      MrlStreamConfigBuilder::CreateConfig(b)->ToString());

  MrlStreamConfigBuilder r;
  r.SetSourceHasAudio(true);
  r.SetFps(15);
  EXPECT_EQ(
      "MrlStreamConfig:[subject_has_audio:1  subject_has_video: 1  subject_audio_enable: 0"
      "  subject_video_enable: 0  source_has_audio:1  source_has_video: 0  source_audio_enable: 0"
      "  source_video_enable: 0  is_local: 0  audio_codec:   video_codec:   audio_bps: 50"
      "  video_bps: 0  fps: 15  simulcast: 1  audio_processing: 0 audio options:{}"
      "  enable_dtls_srtp: 1]",
      MrlStreamConfigBuilder::CreateConfig(r)->ToString());
}

TEST(MrlRoomInfoTest, UpdateKeepsBigRoomForOtherValues) {
  auto info = MrlRoomInfo::Create("room", "me");
  MrlJoinResult r;
  r.is_big = 1;
  r.total = 4;
  r.call_id = "c";
  info->Update(r);
  EXPECT_EQ(1, info->is_big);
  EXPECT_EQ(4, info->total);
  EXPECT_EQ("c", info->call_id);
  r.is_big = 5;
  info->Update(r);
  EXPECT_EQ(1, info->is_big);
  r.is_big = 0;
  info->Update(r);
  EXPECT_EQ(0, info->is_big);
}

TEST(MrlRoomTest, LocalUserWinsOverRemoteWithSameId) {
  auto room = MrlRoom::Create("r");
  auto local = MrlUser::Create("me");
  room->SetLocalUser(local);
  auto remote_same = MrlUser::Create("me");
  room->AddRemoteUser(remote_same, true);
  EXPECT_EQ(local.get(), room->GetUser("me").get());
  EXPECT_TRUE(room->IsLocalUser("me"));
  EXPECT_FALSE(room->IsLocalUser("you"));
  EXPECT_FALSE(MrlRoom::Create("x")->IsLocalUser(""));
}

TEST(MrlRoomTest, AddRemoveAndClearClosesStreamsInOrder) {
  std::vector<std::string> log;
  auto room = MrlRoom::Create("r");
  auto local = MrlUser::Create("me");
  local->AddStream(FakeMrlStream::Create("L", 0, &log));
  room->SetLocalUser(local);
  auto b = MrlUser::Create("b");
  b->AddStream(FakeMrlStream::Create("B1", 0, &log));
  b->AddStream(FakeMrlStream::Create("B2", 1, &log));
  b->AddStream(FakeMrlStream::Create("B1", 1, &log));  // same id: ignored
  b->SetStreamInfo("B1", Json::Value(1));
  auto a = MrlUser::Create("a");
  a->AddStream(FakeMrlStream::Create("A1", 0, &log));
  room->AddRemoteUser(b, true);
  room->AddRemoteUser(a, true);
  auto b_again = MrlUser::Create("b");
  room->AddRemoteUser(b_again, false);  // not new: left as it is
  EXPECT_EQ(b.get(), room->GetUser("b").get());
  EXPECT_EQ(2u, b->streams().size());
  EXPECT_EQ("B2", b->GetStreamByType(1)->GetStreamId());
  EXPECT_EQ(nullptr, b->GetStreamByType(2).get());

  room->Clear();
  EXPECT_EQ((std::vector<std::string>{"L:Close", "L:Destroy", "A1:Close", "A1:Destroy", "B1:Close",
                                      "B1:Destroy", "B2:Close", "B2:Destroy"}),
            log);
  EXPECT_TRUE(b->streams().empty());
  EXPECT_TRUE(b->stream_infos().empty());
  EXPECT_EQ(nullptr, room->GetUser("b").get());
  EXPECT_EQ(nullptr, room->local_user().get());

  room->AddRemoteUser(a, true);
  room->RemoveUser("a", false);
  EXPECT_TRUE(room->RemoteUsers().empty());
  room->SetLocalUser(local);
  room->RemoveUser("me", true);
  EXPECT_EQ(nullptr, room->local_user().get());
}

TEST(MrlUserTest, StreamInfoAndStopped) {
  auto u = MrlUser::Create("u");
  EXPECT_TRUE(u->AllStreamsStopped());
  u->SetStreamInfo("s1", Json::Value("a"));
  u->SetStreamInfo("s2", Json::Value("b"));
  u->SetStreamInfo("s1", Json::Value("c"));
  ASSERT_EQ(2u, u->stream_infos().size());
  EXPECT_EQ("s1", u->stream_infos()[0].stream_id);
  EXPECT_EQ("c", u->GetStreamInfo("s1")->params.asString());
  u->RemoveStreamInfo("s1");
  EXPECT_EQ(nullptr, u->GetStreamInfo("s1"));
  EXPECT_NE(nullptr, u->GetStreamInfo("s2"));

  auto s = FakeMrlStream::Create("x", 0, nullptr);
  u->AddStream(s);
  EXPECT_FALSE(u->AllStreamsStopped());
  s->set_stopped(true);
  EXPECT_TRUE(u->AllStreamsStopped());
  u->RemoveStream("x");
  EXPECT_EQ(nullptr, u->GetStream("x").get());
}

}  // namespace
}  // namespace zelk
