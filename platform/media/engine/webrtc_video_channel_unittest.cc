// What the video channel asks of the Call: the stream configurations it
// derives from negotiated codecs, SSRC groups, encodings and trials.

#include "media/engine/webrtc_video_channel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "gtest/gtest.h"
#include "media/engine/video_codec_list.h"
#include "pc/test/fake_media_engine.h"

namespace cricket {
namespace {

// A recording Call stands in for the real one: it hands the channel stream objects that keep their
// configuration and do no media work. Each test builds a channel with Make, which must come first,
// drives it through its public methods and reads back what reached the recorded streams. The
// receive side is checked by a table of codecs and trials; separate tests cover the send
// configuration, codec matching, and adding and removing receive streams. RecordingCall owns the
// streams, so a recorded pointer or reference is good only until the channel destroys that stream.
class RecordedSendStream : public webrtc::VideoSendStream {
 public:
  RecordedSendStream(Config config, const webrtc::VideoEncoderConfig& encoder)
      : config(std::move(config)), encoder(encoder.Copy()) {}
  void Start() override { started = true; }
  void Stop() override { started = false; }
  void SetSource(rtc::VideoSourceInterface<webrtc::VideoFrame>* s,
                 const webrtc::DegradationPreference&) override {
    source = s;
  }
  // Replaces the stored configuration and counts the call. The count starts at 0 in every new
  // stream, which lets a test tell a reconfigured stream from a recreated one.
  void ReconfigureVideoEncoder(const webrtc::VideoEncoderConfig& c) override {
    encoder = c.Copy();
    ++reconfigured;
  }
  Stats GetStats() override { return Stats(); }
  bool SendSEIMsg(const char*, int) override { return true; }
  void SetVideoEncoderMirror(int) override {}
  void SetVideoEncoderRotation(int) override {}
  void EnableVideoEncoder(bool, int) override {}
  void SetStreamRole(bool) override {}
  void SetUserEnableSvc(bool) override {}
  void SetUserControlAdaption(bool) override {}
  void RequestKeyFrame() override {}
  void SetFirstMediaFrameObserver(webrtc::FirstMediaFrameObserver*) override {}
  void SetStatisticsObserver(webrtc::StreamStatisticsObserver*) override {}
  void SetFecEnabled(int, int) override {}
  void UpdateStorage(int64_t) override {}

  Config config;
  webrtc::VideoEncoderConfig encoder;
  bool started = false;
  int reconfigured = 0;
  rtc::VideoSourceInterface<webrtc::VideoFrame>* source = nullptr;
};

// The receive counterpart: it keeps the configuration it was made with and whether it is started.
class RecordedRecvStream : public webrtc::VideoReceiveStream {
 public:
  explicit RecordedRecvStream(Config config) : config(std::move(config)) {}
  void Start() override { started = true; }
  void Stop() override { started = false; }
  Stats GetStats() const override { return Stats(); }
  void RequestKeyFrame() override { ++key_frame_requests; }
  void SetSeiObserver(webrtc::SeiObserver*) override {}
  void SetFirstMediaFrameObserver(webrtc::FirstMediaFrameObserver*) override {}
  void SetStatisticsObserver(webrtc::StreamStatisticsObserver*) override {}
  void UpdatePublisherQos(int, int) override {}

  Config config;
  bool started = false;
  int key_frame_requests = 0;
};

// Keeps the streams the channel makes, so their configurations can be read.
class RecordingCall : public webrtc::test::FakeCall {
 public:
  // The returned pointer is not owned by the caller. It stays valid when the vector grows, since
  // only the unique_ptrs move, and ends when the matching destroy call erases the entry.
  webrtc::VideoSendStream* CreateVideoSendStream(webrtc::VideoSendStream::Config config,
                                                 const webrtc::VideoEncoderConfig& e) override {
    send.push_back(std::make_unique<RecordedSendStream>(std::move(config), e));
    return send.back().get();
  }
  // Looks the stream up by address and returns right after the erase, which has invalidated the
  // iterator. A pointer that is not on record changes nothing.
  void DestroyVideoSendStream(webrtc::VideoSendStream* s) override {
    for (auto it = send.begin(); it != send.end(); ++it)
      if (it->get() == s) {
        send.erase(it);
        return;
      }
  }
  webrtc::VideoReceiveStream* CreateVideoReceiveStream(webrtc::VideoReceiveStream::Config c) override {
    recv.push_back(std::make_unique<RecordedRecvStream>(std::move(c)));
    return recv.back().get();
  }
  void DestroyVideoReceiveStream(webrtc::VideoReceiveStream* s) override {
    for (auto it = recv.begin(); it != recv.end(); ++it)
      if (it->get() == s) {
        recv.erase(it);
        return;
      }
  }
  // A video stream's FEC belongs to its receive stream; a Call-level FEC
  // stream made as well would compete for the FEC SSRC.
  webrtc::FlexfecReceiveStream* CreateFlexfecReceiveStream(
      const webrtc::FlexfecReceiveStream::Config&) override {
    // Only counted, not failed on the spot, so the test itself can state that the number must be
    // 0.
    ++flexfec_streams;
    return nullptr;
  }
  std::vector<std::unique_ptr<RecordedSendStream>> send;
  std::vector<std::unique_ptr<RecordedRecvStream>> recv;
  int flexfec_streams = 0;
};

class Trials : public webrtc::WebRtcKeyValueConfig {
 public:
  explicit Trials(std::map<std::string, std::string> v) : v_(std::move(v)) {}
  // Uses find instead of indexing, because the method is const and a lookup must not insert the
  // key.
  std::string Lookup(const std::string& key) const override {
    auto it = v_.find(key);
    return it == v_.end() ? "" : it->second;
  }

 private:
  std::map<std::string, std::string> v_;
};

Codec C(int id, const std::string& name, const std::string& fmtp = "",
        std::vector<std::string> feedback = {}) {
  Codec c;
  c.id = id;
  c.name = name;
  c.clockrate = 90000;
  if (!fmtp.empty()) {
    c.fmtp = fmtp;
    c.has_fmtp = true;
  }
  c.feedback = std::move(feedback);
  return c;
}

// The base list for these tests: VP8 on 96 with its feedback, RTX on 97 tied to it by apt=96, and
// the caller's FEC codecs at the end. An empty argument gives a list without FEC.
std::vector<Codec> Vp8With(const std::vector<Codec>& fec) {
  std::vector<Codec> codecs = {C(96, "VP8", "", {"nack", "nack pli", "transport-cc"}),
                               C(97, "rtx", "apt=96")};
  codecs.insert(codecs.end(), fec.begin(), fec.end());
  return codecs;
}

// The media SSRC leads both groups, so one stream has an RTX and a FEC companion. WithFec(10, 11,
// 12) means media 10, retransmission 11 and FEC 12.
StreamParams WithFec(uint32_t media, uint32_t rtx, uint32_t fec) {
  StreamParams sp;
  sp.ssrcs = {media, rtx, fec};
  sp.ssrc_groups = {SsrcGroup(kFidSsrcGroupSemantics, {media, rtx}),
                    SsrcGroup(kFecFrSsrcGroupSemantics, {media, fec})};
  sp.cname = "c";
  return sp;
}

class ChannelWiringTest : public ::testing::Test {
 protected:
  // The channel keeps its trial-derived flags in const members, so trials must be ready before it
  // is built, and a test that wants other trials has to call this again.
  void Make(std::map<std::string, std::string> trials) {
    trials_ = std::make_unique<Trials>(std::move(trials));
    channel_ = std::make_unique<WebRtcVideoChannel>(&call_, MediaConfig(), VideoOptions(),
                                                    encoders_.get(), decoders_.get(), trials_.get());
  }
  // The channel goes first, while the Call it points to and the factories are still alive.
  ~ChannelWiringTest() override { channel_.reset(); }

  RecordingCall call_;
  std::unique_ptr<webrtc::VideoEncoderFactory> encoders_ = webrtc::CreateBuiltinVideoEncoderFactory();
  std::unique_ptr<webrtc::VideoDecoderFactory> decoders_ = webrtc::CreateBuiltinVideoDecoderFactory();
  std::unique_ptr<Trials> trials_;
  std::unique_ptr<WebRtcVideoChannel> channel_;
};

// One row: the trials and FEC codecs to set, and the FEC settings expected on the receive stream.
// Rows without FEC expect SSRC 0, payload type -1 and kind 0.
struct RecvFecCase {
  const char* name;
  std::map<std::string, std::string> trials;
  std::vector<Codec> fec_codecs;
  uint32_t want_fec_ssrc;
  int want_pt;
  int want_kind;
};

// Takes WithParamInterface instead of TestWithParam, because ChannelWiringTest already derives
// from Test and a second Test base would be ambiguous.
class RecvFecTest : public ChannelWiringTest, public ::testing::WithParamInterface<RecvFecCase> {};

// Every row uses the same SSRC groups, so a difference in the FEC result comes from the codecs or
// the trials. The media and RTX expectations are the same for all rows and show that FEC leaves
// them alone.
TEST_P(RecvFecTest, FecReceiverFollowsCodecsGroupsAndTrials) {
  const RecvFecCase& c = GetParam();
  Make(c.trials);
  VideoRecvParameters params;
  params.codecs = Vp8With(c.fec_codecs);
  ASSERT_TRUE(channel_->SetRecvParameters(params));
  ASSERT_TRUE(channel_->AddRecvStream(WithFec(10, 11, 12)));
  ASSERT_EQ(call_.recv.size(), 1u);
  const auto& rtp = call_.recv[0]->config.rtp;
  EXPECT_EQ(rtp.remote_ssrc, 10u);
  EXPECT_EQ(rtp.rtx_ssrc, 11u);
  // The map goes from RTX payload type to media payload type; at() throws if 97 is missing instead
  // of adding an entry.
  EXPECT_EQ(rtp.rtx_associated_payload_types.at(97), 96);
  EXPECT_EQ(rtp.nack.rtp_history_ms, 1000);
  EXPECT_TRUE(rtp.transport_cc);
  EXPECT_EQ(rtp.fec.ssrc, c.want_fec_ssrc);
  EXPECT_EQ(rtp.fec.payload_type, c.want_pt);
  EXPECT_EQ(rtp.fec.kind, c.want_kind);
  EXPECT_EQ(call_.flexfec_streams, 0);
  EXPECT_TRUE(call_.recv[0]->started);
}

// The FEC group is present even in the rows that expect no FEC, so a group alone is not enough.
// With FlexFEC not advertised, a flexfec-03 codec is ignored, while crsfec together with the
// version 2 trial still gives SSRC 12, payload type 41 and kind 3.
const RecvFecCase kRecvFecCases[] = {
    {"Flexfec", {}, {C(40, "flexfec-03", "repair-window=10000000")}, 12, 40, 2},
    {"Crsfec", {{"Zelk-FECVersion", "version:2.0"}}, {C(41, "crsfec")}, 12, 41, 3},
    // The remote offered crsfec without our trial: it is still mapped.
    {"CrsfecWithoutTrial", {}, {C(41, "crsfec")}, 12, 41, 3},
    {"NotAdvertisedNoVersion",
     {{"WebRTC-FlexFEC-03-Advertised", "Disabled"}},
     {C(40, "flexfec-03")},
     0,
     -1,
     0},
    {"NotAdvertisedButVersion2",
     {{"WebRTC-FlexFEC-03-Advertised", "Disabled"}, {"Zelk-FECVersion", "version:2.0"}},
     {C(41, "crsfec")},
     12,
     41,
     3},
    {"NoFecCodec", {}, {}, 0, -1, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, RecvFecTest, ::testing::ValuesIn(kRecvFecCases),
                         [](const ::testing::TestParamInfo<RecvFecCase>& info) {
                           return std::string(info.param.name);
                         });

// Follows one simulcast stream through its life: creation from groups, new rids, a plain
// reconfigure, start, and a switch to screen content. The steps build on each other, so their
// order matters.
TEST_F(ChannelWiringTest, SendStreamFromGroupsCodecsAndEncodings) {
  Make({{"Zelk-FECVersion", "version:2.0"}});
  VideoSendParameters params;
  params.codecs = Vp8With({C(100, "red"), C(101, "ulpfec"), C(41, "crsfec")});
  params.mid = "v";
  params.max_bandwidth_bps = 900000;
  ASSERT_TRUE(channel_->SetSendParameters(params));
  StreamParams sp;
  // SSRCs 1 to 3 are the simulcast layers, 4 to 6 their RTX partners in the same order, and 7 is
  // the FEC stream, whose group names layer 1 alone.
  sp.ssrcs = {1, 2, 3, 4, 5, 6, 7};
  sp.ssrc_groups = {SsrcGroup(kSimSsrcGroupSemantics, {1, 2, 3}),
                    SsrcGroup(kFidSsrcGroupSemantics, {1, 4}),
                    SsrcGroup(kFidSsrcGroupSemantics, {2, 5}),
                    SsrcGroup(kFidSsrcGroupSemantics, {3, 6}),
                    SsrcGroup(kFecFrSsrcGroupSemantics, {1, 7})};
  sp.cname = "me";
  ASSERT_TRUE(channel_->AddSendStream(sp));
  ASSERT_EQ(call_.send.size(), 1u);
  {
    // The reference lives only in this block, because the new rids further down replace the stream
    // it points into.
    const auto& rtp = call_.send[0]->config.rtp;
    EXPECT_EQ(rtp.ssrcs, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(rtp.rtx.ssrcs, (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(rtp.rtx.payload_type, 97);
    EXPECT_EQ(rtp.payload_type, 96);
    EXPECT_EQ(rtp.mid, "v");
    EXPECT_EQ(rtp.c_name, "me");
    EXPECT_EQ(rtp.fec_kind, kFecKindCrsfec);
    EXPECT_EQ(rtp.flexfec.payload_type, 41);
    EXPECT_EQ(rtp.flexfec.ssrc, 7u);
    // Only the SSRC that leads the FEC group is protected, not all three layers.
    EXPECT_EQ(rtp.flexfec.protected_media_ssrcs, std::vector<uint32_t>{1});
    EXPECT_EQ(rtp.ulpfec.red_payload_type, 100);
    EXPECT_EQ(rtp.ulpfec.ulpfec_payload_type, 101);
    EXPECT_EQ(call_.send[0]->encoder.number_of_streams, 3u);
    EXPECT_EQ(call_.send[0]->encoder.max_bitrate_bps, 900000);
    EXPECT_EQ(call_.send[0]->encoder.stream_type, webrtc::VideoEncoderConfig::kStreamTypeCamera);
  }

  // Rids and capture sizes from the encodings; rids make a new stream.
  webrtc::RtpParameters p = channel_->GetRtpSendParameters(1);
  // The parameters are read, changed and written back. Encodings follow layer order, so index 0 is
  // SSRC 1 and index 2 is SSRC 3.
  p.encodings[0].rid = "q";
  p.encodings[1].rid = "h";
  p.encodings[2].rid = "f";
  p.encodings[2].raw_width = 640;
  p.encodings[2].raw_height = 360;
  p.encodings[1].active = false;
  ASSERT_TRUE(channel_->SetRtpSendParameters(1, p));
  // Still one stream: the old one was destroyed when its replacement was made.
  ASSERT_EQ(call_.send.size(), 1u);
  EXPECT_EQ(call_.send[0]->config.rtp.rids, (std::vector<std::string>{"q", "h", "f"}));
  // Fetched again after the change, since the recorded stream is now a different object.
  const webrtc::VideoEncoderConfig& e = call_.send[0]->encoder;
  ASSERT_EQ(e.simulcast_layers.size(), 3u);
  EXPECT_EQ(e.simulcast_layers[2].raw_width, 640);
  EXPECT_EQ(e.simulcast_layers[2].raw_height, 360);
  EXPECT_FALSE(e.simulcast_layers[1].active);
  EXPECT_EQ(e.simulcast_layers[0].rid, "q");

  // The same rids again only reconfigure the encoder.
  p.encodings[1].active = true;
  ASSERT_TRUE(channel_->SetRtpSendParameters(1, p));
  // Exactly 1 shows that the stream was kept: one recreated with the same rids would have its
  // count back at 0.
  EXPECT_EQ(call_.send[0]->reconfigured, 1);
  EXPECT_TRUE(call_.send[0]->encoder.simulcast_layers[1].active);

  // Sending follows SetSend.
  EXPECT_FALSE(call_.send[0]->started);
  // Until here the stream has stayed stopped, even through its recreation, because sending was
  // off.
  ASSERT_TRUE(channel_->SetSend(true));
  EXPECT_TRUE(call_.send[0]->started);
  // A screencast source turns the stream type to screen content.
  VideoOptions screen;
  screen.is_screencast = true;
  // The options apply with a null source too. SSRC 1 stands for the whole simulcast stream.
  ASSERT_TRUE(channel_->SetVideoSend(1, &screen, nullptr));
  EXPECT_EQ(call_.send[0]->encoder.stream_type, webrtc::VideoEncoderConfig::kStreamTypeScreen);
}

TEST_F(ChannelWiringTest, NameOnlyMatchingByTrial) {
  // A remote H.264 of a profile our encoders do not list by that profile.
  const std::vector<Codec> remote = {C(100, "h264", "profile-level-id=f4001f;packetization-mode=1")};
  // The same codec list is tried twice: refused when parameters count in the match, accepted when
  // the trial reduces it to the name.
  for (bool name_only : {false, true}) {
    call_.send.clear();
    Make(name_only ? std::map<std::string, std::string>{{"ZELK-Video-DiscardVideoFormatParams", "Enabled"}}
                   : std::map<std::string, std::string>{});
    VideoSendParameters params;
    params.codecs = remote;
    EXPECT_EQ(channel_->SetSendParameters(params), name_only) << name_only;
  }
}

// The media SSRC identifies a receive stream: adding 20 again is refused, removing it works once,
// and the second removal reports false.
TEST_F(ChannelWiringTest, ReceiveStreamsAreAddedOnceAndRemoved) {
  Make({});
  VideoRecvParameters params;
  // No FEC codec is negotiated here, yet the stream with a FEC group is still accepted.
  params.codecs = Vp8With({});
  ASSERT_TRUE(channel_->SetRecvParameters(params));
  ASSERT_TRUE(channel_->AddRecvStream(WithFec(20, 21, 22)));
  EXPECT_FALSE(channel_->AddRecvStream(WithFec(20, 21, 22)));
  EXPECT_TRUE(channel_->RemoveRecvStream(20));
  EXPECT_FALSE(channel_->RemoveRecvStream(20));
  // The removal must also reach the Call, not just the channel's own map.
  EXPECT_TRUE(call_.recv.empty());
}

}  // namespace
}  // namespace cricket
