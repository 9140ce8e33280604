// The media plumbing of two peer connections on loopback, with recording
// media channels: negotiated content reaching the channels, synthetic RTP
// and RTCP crossing real SRTP, DTLS and ICE to the right section, remote
// tracks, senders' tracks, the media statistics and the link simulator.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/video/i420_buffer.h"
#include "pc/test/fake_media_engine.h"
#include "pc/test/legacy_stats.h"
#include "pc/test/media_peer_pair.h"
#include "pc/remote_video_track_source.h"
#include "rtc_base/ref_counted_object.h"
#include "system_wrappers/include/application_field_trial.h"

namespace webrtc {
namespace {

using test::MediaPeerPair;
using test::RecordingVideoChannel;
using test::RecordingVoiceChannel;
using test::WaitUntil;

// A video source the tests can look at.
class StillSource : public VideoTrackSourceInterface {
 public:
  // Live and local from the start, so a track over it never has to wait for a state change.
  SourceState state() const override { return kLive; }
  bool remote() const override { return false; }
  bool is_screencast() const override { return false; }
  void SetTargetFormat(int32_t, int32_t, int32_t, int32_t) override {}
  void SetVideoProcessor(bool, VideoFramePreprocessor*) override {}
  // Sinks are ignored and no frame is ever produced; the tests only check which source a track
  // refers to.
  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>*, const rtc::VideoSinkWants&) override {}
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>*) override {}
};

// Remembers how many frames came and the width of the last one. The fields are atomic, so a frame
// may be delivered on another thread than the one that checks.
class CountingSink : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    ++frames;
    width = frame.width();
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
};

// Each test gets two unconnected peers that share one fake engine and one call factory, and calls
// Connect itself, so it can first change the setup.
class PeerConnectionChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    caller_source_ = new rtc::RefCountedObject<StillSource>();
    MediaPeerPair::Options o;
    o.media_engine = &engine_;
    o.call_factory = &calls_;
    o.caller_video_source = caller_source_;
    o.callee_video_source = new rtc::RefCountedObject<StillSource>();
    pair_ = std::make_unique<MediaPeerPair>(o);
  }
  // The peers hold pointers to engine_ and calls_, so they are destroyed first.
  void TearDown() override { pair_.reset(); }

  // Looks up the section's mid through the peer's proxy, then asks the connection for that
  // section's channel. The cast is unchecked, so Channel must be the recording class for `type`;
  // the result is null where the section has no channel.
  template <class Channel>
  Channel* ChannelOf(PeerConnection* pc, cricket::MediaType type) {
    PeerConnectionInterface* proxy = pc == pair_->caller() ? pair_->caller_proxy()
                                                           : pair_->callee_proxy();
    return static_cast<Channel*>(pc->media_channel_for_testing(MediaPeerPair::MidOf(proxy, type)));
  }
  RecordingVoiceChannel* Voice(PeerConnection* pc) {
    return ChannelOf<RecordingVoiceChannel>(pc, cricket::MEDIA_TYPE_AUDIO);
  }
  RecordingVideoChannel* Video(PeerConnection* pc) {
    return ChannelOf<RecordingVideoChannel>(pc, cricket::MEDIA_TYPE_VIDEO);
  }
  // Runs `f` on the worker thread, where the channels live.
  template <class F>
  auto OnWorker(F&& f) {
    // Blocks until `f` has run and hands back its result, so lambdas may capture the test's locals
    // by reference.
    return pair_->worker_thread()->Invoke<decltype(f())>(RTC_FROM_HERE, std::forward<F>(f));
  }
  // Takes the record's lock itself, so it must not be called while that lock is held: std::mutex
  // is not recursive.
  static size_t RtpCount(test::MediaChannelRecord& r) {
    std::lock_guard<std::mutex> lock(r.mu);
    return r.rtp.size();
  }

  // Declared before pair_, so both also outlive it in the default order of destruction.
  test::FakeMediaEngine engine_;
  test::FakeCallFactory calls_;
  rtc::scoped_refptr<StillSource> caller_source_;
  std::unique_ptr<MediaPeerPair> pair_;
};

TEST_F(PeerConnectionChannelsTest, OffersListTheEnginesCodecsExtensionsAndSsrcGroups) {
  ASSERT_TRUE(pair_->Connect());
  // What the callee holds as its remote description is the caller's offer after signalling, so
  // this checks what was really sent across.
  const cricket::SessionDescription* offer = pair_->callee_proxy()->remote_description()->description();
  const cricket::MediaContentDescription* audio = nullptr;
  const cricket::MediaContentDescription* video = nullptr;
  for (const auto& m : offer->contents()) {
    if (m.type == cricket::MEDIA_TYPE_AUDIO) audio = &m;
    if (m.type == cricket::MEDIA_TYPE_VIDEO) video = &m;
  }
  // Both must be found before the checks below dereference them.
  ASSERT_TRUE(audio && video);
  ASSERT_EQ(1u, audio->codecs.size());
  EXPECT_EQ("opus", audio->codecs[0].name);
  ASSERT_EQ(3u, video->codecs.size());
  EXPECT_EQ("flexfec-03", video->codecs[2].name);
  ASSERT_EQ(2u, audio->extensions.size());
  EXPECT_EQ("urn:ietf:params:rtp-hdrext:ssrc-audio-level", audio->extensions[0].uri);
  ASSERT_EQ(1u, video->streams.size());
  const cricket::StreamParams& sp = video->streams[0];
  ASSERT_TRUE(sp.get_ssrc_group(cricket::kFidSsrcGroupSemantics));
  ASSERT_TRUE(sp.get_ssrc_group(cricket::kFecFrSsrcGroupSemantics));
  // The FEC group must start with the primary SSRC, because that is the stream it protects.
  EXPECT_EQ(sp.first_ssrc(), sp.get_ssrc_group(cricket::kFecFrSsrcGroupSemantics)->ssrcs[0]);
  // One primary SSRC, one for RTX and one for FEC make three.
  EXPECT_EQ(3u, sp.ssrcs.size());
  // No FEC codec in the audio list, so no FEC SSRC there.
  ASSERT_EQ(1u, audio->streams.size());
  EXPECT_EQ(1u, audio->streams[0].ssrcs.size());
}

// Checks both directions with the same loop: each peer's channels are compared with the settings
// expected of it, and its audio SSRC with the one the other peer receives on.
TEST_F(PeerConnectionChannelsTest, NegotiatedContentReachesBothSidesChannels) {
  ASSERT_TRUE(pair_->Connect());
  for (PeerConnection* pc : {pair_->caller(), pair_->callee()}) {
    PeerConnection* other = pc == pair_->caller() ? pair_->callee() : pair_->caller();
    RecordingVoiceChannel* voice = Voice(pc);
    RecordingVideoChannel* video = Video(pc);
    ASSERT_TRUE(voice && video);
    // Sending starts once SRTP is keyed, on the worker thread.
    ASSERT_TRUE(WaitUntil([&] {
      // Holding both locks makes the two flags one snapshot, so the wait cannot pass on states
      // seen at different moments.
      std::lock_guard<std::mutex> a(voice->record.mu);
      std::lock_guard<std::mutex> b(video->record.mu);
      return voice->record.sending && video->record.sending;
    }, 3000));
    // Copied out of the record so that the comparison with the other peer needs only that peer's
    // lock.
    uint32_t sent_from = 0;
    {
      std::lock_guard<std::mutex> lock(voice->record.mu);
      EXPECT_TRUE(voice->record.playout);
      EXPECT_TRUE(voice->record.ready_to_send);
      ASSERT_EQ(1u, voice->record.send_params.codecs.size());
      EXPECT_EQ(111, voice->record.send_params.codecs[0].id);
      EXPECT_FALSE(voice->record.send_params.mid.empty());
      ASSERT_EQ(1u, voice->record.send_streams.size());
      ASSERT_EQ(1u, voice->record.recv_streams.size());
      sent_from = voice->record.send_streams[0].first_ssrc();
    }
    // One record lock at a time: the loop visits both sides in turn, and
    // holding both would take them in opposite orders.
    RecordingVoiceChannel* their = Voice(other);
    std::lock_guard<std::mutex> lock(their->record.mu);
    // What one side sends from, the other receives on.
    ASSERT_EQ(1u, their->record.recv_streams.size());
    // The caller's sending SSRC has to show up in the callee's receive stream, and on the loop's
    // second pass the other way round.
    EXPECT_EQ(sent_from, their->record.recv_streams[0].first_ssrc());
  }
}

// Sends bursts of different lengths, 5 audio and 7 video packets, so a packet that reached the
// wrong section would show in the counts.
TEST_F(PeerConnectionChannelsTest, RtpAndRtcpCrossToTheirOwnSection) {
  ASSERT_TRUE(pair_->Connect());
  RecordingVoiceChannel* caller_voice = Voice(pair_->caller());
  RecordingVideoChannel* caller_video = Video(pair_->caller());
  RecordingVoiceChannel* callee_voice = Voice(pair_->callee());
  RecordingVideoChannel* callee_video = Video(pair_->callee());
  ASSERT_TRUE(WaitUntil([&] {
    // Waiting for one channel is enough: OnSrtpReadyToSend tells all channels in one worker task,
    // and the sends below run on that same thread after it.
    std::lock_guard<std::mutex> lock(caller_video->record.mu);
    return caller_video->record.ready_to_send;
  }, 3000));
  ASSERT_TRUE(OnWorker([&] { return caller_voice->SendSynthetic(5, 100); }));
  ASSERT_TRUE(OnWorker([&] { return caller_video->SendSynthetic(7, 1000); }));
  ASSERT_TRUE(OnWorker([&] { return callee_voice->SendSyntheticRtcp(); }));
  ASSERT_TRUE(WaitUntil([&] {
    // Exact counts, so a lost, doubled or misrouted packet makes the wait run out.
    return RtpCount(callee_voice->record) == 5 && RtpCount(callee_video->record) == 7;
  }, 3000));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> a(caller_voice->record.mu);
    std::lock_guard<std::mutex> b(caller_video->record.mu);
    // The sum over both channels asks for exactly one delivery of the callee's RTCP, without
    // fixing which of the caller's channels gets it.
    return caller_voice->record.rtcp.size() + caller_video->record.rtcp.size() == 1;
  }, 3000));
  {
    std::lock_guard<std::mutex> lock(callee_video->record.mu);
    // Unprotected again, byte for byte.
    EXPECT_EQ(1000u, callee_video->record.rtp[0].size());
  }
  // Nothing crossed over to the wrong section.
  EXPECT_EQ(0u, RtpCount(caller_voice->record));
  SrtpTransport::Stats callee_srtp = pair_->callee()->srtp_stats();
  // The two bursts together: 5 + 7 = 12.
  EXPECT_EQ(12u, callee_srtp.rtp_received);
  EXPECT_EQ(0u, callee_srtp.unprotect.dropped());
  // The caller's Call heard of the first packet of each burst leaving.
  ASSERT_EQ(2u, calls_.calls.size());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(calls_.calls[0]->mu);
    // Sent packets are reported through the callback that CreateChannel installs, which runs after
    // the RTP may already have arrived, so this needs a wait of its own.
    return calls_.calls[0]->sent_packet_ids.size() == 2;
  }, 3000));
  std::lock_guard<std::mutex> lock(calls_.calls[0]->mu);
  EXPECT_TRUE(calls_.calls[0]->network_up);
  // More than the 28 bytes of IPv4 and UDP headers means that the SRTP tag was counted too;
  // OnSrtpReadyToSend reports 44.
  EXPECT_GT(calls_.calls[0]->transport_overhead, 28);
}

// Follows a frame from the callee's channel to an application sink: the test takes the sink that
// UpdateChannels gave the channel and plays the decoder's part with it.
TEST_F(PeerConnectionChannelsTest, RemoteVideoTrackGetsTheChannelsFrames) {
  ASSERT_TRUE(pair_->Connect());
  rtc::scoped_refptr<MediaStreamTrackInterface> track =
      pair_->callee_observer().RemoteTrack("video");
  ASSERT_TRUE(track);
  ASSERT_TRUE(pair_->callee_observer().RemoteTrack("audio"));
  auto* video_track = static_cast<VideoTrackInterface*>(track.get());
  ASSERT_TRUE(video_track->GetSource());
  // A remote source shows that the track is fed by the connection and not by a local capturer.
  EXPECT_TRUE(video_track->GetSource()->remote());
  CountingSink sink;
  video_track->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  RecordingVideoChannel* video = Video(pair_->callee());
  rtc::VideoSinkInterface<VideoFrame>* channel_sink = nullptr;
  {
    std::lock_guard<std::mutex> lock(video->record.mu);
    ASSERT_EQ(1u, video->record.recv_streams.size());
    // Indexing a missing SSRC yields a null sink, which the assertion below catches. The pointer
    // is copied out so the frame is delivered without holding the record's lock.
    channel_sink = video->record.sinks[video->record.recv_streams[0].first_ssrc()];
  }
  ASSERT_TRUE(channel_sink);
  // What the decoder would hand over reaches the track's sinks.
  channel_sink->OnFrame(VideoFrame::Builder().set_video_frame_buffer(I420Buffer::Create(64, 48)).build());
  EXPECT_EQ(1, sink.frames);
  // The width of the 64x48 buffer, which shows that the frame itself arrived and not merely a
  // call.
  EXPECT_EQ(64, sink.width);
  // The sink lives on this function's stack while the track lives on with pair_, so it has to be
  // taken off before the test returns.
  video_track->GetSource()->RemoveSink(&sink);
}

// Swaps and mutes tracks on the caller's senders and looks at the channel right after each step.
// There are no waits, so each change must have reached the channel by the time the call returns.
TEST_F(PeerConnectionChannelsTest, SendersHandTheirTracksToTheChannel) {
  ASSERT_TRUE(pair_->Connect());
  RecordingVideoChannel* video = Video(pair_->caller());
  RecordingVoiceChannel* voice = Voice(pair_->caller());
  auto video_sender = MediaPeerPair::SenderOf(pair_->caller_proxy(), cricket::MEDIA_TYPE_VIDEO);
  auto audio_sender = MediaPeerPair::SenderOf(pair_->caller_proxy(), cricket::MEDIA_TYPE_AUDIO);
  // Reads the record afresh at each call, under its lock, so the same lambda serves before and
  // after every swap.
  auto source_of = [&] {
    std::lock_guard<std::mutex> lock(video->record.mu);
    return video->record.video_sources[video_sender->ssrc()];
  };
  auto audio_enabled = [&] {
    std::lock_guard<std::mutex> lock(voice->record.mu);
    return voice->record.audio_send[audio_sender->ssrc()];
  };
  // The channel is given the track (a source over its own source), so a
  // disabled track can hand the encoder black frames.
  auto as_source = [](MediaStreamTrackInterface* track) -> rtc::VideoSourceInterface<VideoFrame>* {
    // Both sides of the comparison must be pointers to the same base class, since a track with
    // several bases can have a different address for each.
    return static_cast<VideoTrackInterface*>(track);
  };
  ASSERT_TRUE(video_sender->track());
  // The two checks differ on purpose: the track's own source is the test's StillSource, while the
  // channel holds the track itself.
  EXPECT_EQ(caller_source_.get(),
            static_cast<VideoTrackInterface*>(video_sender->track().get())->GetSource());
  EXPECT_EQ(as_source(video_sender->track().get()), source_of());
  EXPECT_TRUE(audio_enabled());
  ASSERT_TRUE(video_sender->SetTrack(nullptr));
  // Taking the track away leaves the SSRC in place but without a source.
  EXPECT_EQ(nullptr, source_of());
  rtc::scoped_refptr<StillSource> other(new rtc::RefCountedObject<StillSource>());
  rtc::scoped_refptr<VideoTrackInterface> again = CreateVideoTrack("again", other.get());
  ASSERT_TRUE(video_sender->SetTrack(again.get()));
  EXPECT_EQ(as_source(again.get()), source_of());
  rtc::scoped_refptr<AudioTrackInterface> muted = CreateAudioTrack("muted", nullptr);
  // Muted before it is attached, so the sender has to read the track's state when it takes it and
  // cannot rely on a later change.
  muted->set_enabled(false);
  ASSERT_TRUE(audio_sender->SetTrack(muted.get()));
  EXPECT_FALSE(audio_enabled());
  // Switched on and off after it came, as a room's microphone is.
  muted->set_enabled(true);
  // The sender is not called here, so it must be following changes of the track it holds.
  EXPECT_TRUE(audio_enabled());
  muted->set_enabled(false);
  EXPECT_FALSE(audio_enabled());
  // A track the sender no longer holds changes nothing.
  ASSERT_TRUE(audio_sender->SetTrack(nullptr));
  // Were the sender still listening to the old track, this would turn the audio on again.
  muted->set_enabled(true);
  EXPECT_FALSE(audio_enabled());
}

// Sends a burst of known size, then looks for single values in the reports of both peers, each row
// of the table naming the peer, direction, kind and least value.
TEST_F(PeerConnectionChannelsTest, StatsHaveSsrcAndBandwidthReports) {
  ASSERT_TRUE(pair_->Connect());
  RecordingVoiceChannel* voice = Voice(pair_->caller());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(voice->record.mu);
    return voice->record.ready_to_send;
  }, 3000));
  ASSERT_TRUE(OnWorker([&] { return voice->SendSynthetic(10, 112); }));
  RecordingVoiceChannel* callee_voice = Voice(pair_->callee());
  // The callee's packet count is checked below, so the whole burst has to arrive before any report
  // is fetched.
  ASSERT_TRUE(WaitUntil([&] { return RtpCount(callee_voice->record) == 10; }, 3000));

  struct Expect {
    PeerConnectionInterface* pc;
    const char* suffix;
    const char* media;
    const char* name;
    // A lower bound, so traffic on top of the burst does not fail a row.
    int64_t at_least;
  };
  // The packet and byte rows follow from the burst: 10 packets of 112 bytes are 1120 bytes.
  const Expect cases[] = {
      {pair_->caller_proxy(), "_send", "audio", StatsValueName::kPacketsSent, 10},
      {pair_->caller_proxy(), "_send", "audio", StatsValueName::kBytesSent, 1120},
      {pair_->caller_proxy(), "_send", "audio", StatsValueName::kZelkMediaPacketsSent, 10},
      {pair_->caller_proxy(), "_send", "audio", StatsValueName::kRtt, 5},
      {pair_->caller_proxy(), "_send", "audio", StatsValueName::kAudioInputLevel, 1234},
      {pair_->callee_proxy(), "_recv", "audio", StatsValueName::kPacketsReceived, 10},
      {pair_->callee_proxy(), "_recv", "audio", StatsValueName::kConcealedSamples, 480},
      {pair_->callee_proxy(), "_recv", "audio", StatsValueName::kTotalSamplesReceived, 48000},
      {pair_->caller_proxy(), "_send", "video", StatsValueName::kFrameWidthSent, 320},
      {pair_->caller_proxy(), "_send", "video", StatsValueName::kZelkTccSendAvailableBitrate,
       300000},
      {pair_->callee_proxy(), "_recv", "video", StatsValueName::kFrameHeightReceived, 180},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(std::string(c.media) + c.suffix + " " + c.name);
    // Fetched again for each row, so no row depends on a report taken for an earlier one.
    const std::vector<StatsReport> reports = test::GetLegacyStats(c.pc);
    ASSERT_FALSE(reports.empty());
    const StatsReport* found = nullptr;
    bool bwe = false;
    for (const StatsReport& r : reports) {
      // Values are kept as text, so the bandwidth is compared as a string, and the null check
      // comes before the dereference. The flag gathers over all reports, as the bandwidth report
      // may come anywhere among them.
      bwe |= r.type == StatsReport::kStatsReportTypeBwe &&
             r.FindValue(StatsValueName::kAvailableSendBandwidth) &&
             *r.FindValue(StatsValueName::kAvailableSendBandwidth) == "300000";
      const std::string* media = r.FindValue(StatsValueName::kMediaType);
      // The id must carry the direction as well: one peer both sends and receives audio, so the
      // kind alone would fit two reports.
      if (r.type == StatsReport::kStatsReportTypeSsrc && media && *media == c.media &&
          r.id.find("ssrc") != std::string::npos && r.id.find(c.suffix) != std::string::npos) {
        found = &r;
      }
    }
    // Demanded for every row, which makes both peers show a bandwidth report.
    EXPECT_TRUE(bwe);
    ASSERT_TRUE(found);
    const std::string* v = found->FindValue(c.name);
    ASSERT_TRUE(v);
    EXPECT_GE(std::stoll(*v), c.at_least);
  }
}

// Only the caller's outgoing media is checked, in two steps: the link's own counters must account
// for the whole burst, then the callee must have received exactly the delivered part.
TEST_F(PeerConnectionChannelsTest, LinkSimulatorDropsMediaBetweenSrtpAndTransport) {
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 50;
  // Possible before Connect, because InitMedia has already made the SRTP transport. The fixed seed
  // is there to make the losses repeatable.
  pair_->caller()->InsertLinkSimulator(config, 3);
  ASSERT_TRUE(pair_->Connect());
  RecordingVoiceChannel* voice = Voice(pair_->caller());
  RecordingVoiceChannel* callee_voice = Voice(pair_->callee());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(voice->record.mu);
    return voice->record.ready_to_send;
  }, 3000));
  const int kPackets = 200;
  ASSERT_TRUE(OnWorker([&] { return voice->SendSynthetic(kPackets, 60); }));
  ASSERT_TRUE(WaitUntil([&] {
    SrtpTransport::LinkStats out = pair_->caller()->link_stats(true);
    // A packet counts only once the link has delivered or lost it, so reaching 200 means that none
    // is still under way. An exact match also means that nothing besides the burst is counted.
    return out.delivered + out.lost == kPackets;
  }, 3000));
  SrtpTransport::LinkStats out = pair_->caller()->link_stats(true);
  // Equality shows that the link is the only place where packets went missing.
  ASSERT_TRUE(WaitUntil([&] { return RtpCount(callee_voice->record) == out.delivered; }, 3000));
  // At 50 percent, 100 of the 200 packets are expected to go. The standard deviation is about 7,
  // so bounds of 50 and 150 leave wide room on both sides.
  EXPECT_GT(out.lost, 50u);
  EXPECT_LT(out.lost, 150u);
}

// Covers the stream that LocalContentFor builds when a section names its layers by rid and signals
// no SSRCs.
TEST_F(PeerConnectionChannelsTest, SimulcastSenderSendsOnEveryLayersSsrc) {
  // The fixture's pair already has its default tracks, so it is replaced by one without any; the
  // simulcast transceiver is then the only section with video.
  pair_.reset();
  MediaPeerPair::Options o;
  o.media_engine = &engine_;
  o.call_factory = &calls_;
  o.audio = false;
  o.video = false;
  pair_ = std::make_unique<MediaPeerPair>(o);
  RtpTransceiverInit init;
  init.stream_ids = {"s"};
  // The order counts: the rids and SSRCs checked below must come in the order the encodings are
  // given here.
  for (const char* rid : {"l", "m", "h"}) {
    RtpEncodingParameters e;
    e.rid = rid;
    init.send_encodings.push_back(e);
  }
  ASSERT_TRUE(pair_->caller_proxy()
                  ->AddTransceiver(CreateVideoTrack("sim", caller_source_.get()), init)
                  .ok());
  ASSERT_TRUE(pair_->Connect());
  RecordingVideoChannel* video = Video(pair_->caller());
  ASSERT_TRUE(video);
  auto sender = MediaPeerPair::SenderOf(pair_->caller_proxy(), cricket::MEDIA_TYPE_VIDEO);
  std::lock_guard<std::mutex> lock(video->record.mu);
  // The three layers form one stream with several SSRCs, not three streams.
  ASSERT_EQ(1u, video->record.send_streams.size());
  const cricket::StreamParams& sp = video->record.send_streams[0];
  EXPECT_EQ((std::vector<std::string>{"l", "m", "h"}), sp.rids);
  const cricket::SsrcGroup* sim = sp.get_ssrc_group(cricket::kSimSsrcGroupSemantics);
  ASSERT_TRUE(sim);
  ASSERT_EQ(3u, sim->ssrcs.size());
  // The first layer sends on the SSRC that the sender itself reports.
  EXPECT_EQ(sender->ssrc(), sim->ssrcs[0]);
  int fid = 0;
  // The comparison adds 1 for each FID group, and one is expected per layer.
  for (const auto& g : sp.ssrc_groups) fid += g.semantics == cricket::kFidSsrcGroupSemantics;
  EXPECT_EQ(3, fid);
  // Three layers and an RTX SSRC for each make six.
  EXPECT_EQ(6u, sp.ssrcs.size());
}

// Gives the callee an engine that shares no video codec with the caller, so the video section is
// rejected while audio goes on.
TEST(PeerConnectionRejectedSectionTest, ARejectedSectionHasNoChannelOnEitherSide) {
  test::FakeMediaEngine caller_engine;
  // The callee decodes no video format the caller offers.
  test::FakeMediaEngine callee_engine({test::MakeCodec(100, "H265", 90000, 0)});
  test::FakeCallFactory calls;
  MediaPeerPair::Options o;
  o.media_engine = &caller_engine;
  o.callee_media_engine = &callee_engine;
  o.call_factory = &calls;
  MediaPeerPair pair(o);
  // Rejecting one section must not fail the whole negotiation.
  ASSERT_TRUE(pair.Connect());
  // The mid names the same section on both sides, so the caller's serves for the callee as well.
  const std::string video_mid = MediaPeerPair::MidOf(pair.caller_proxy(), cricket::MEDIA_TYPE_VIDEO);
  const std::string audio_mid = MediaPeerPair::MidOf(pair.caller_proxy(), cricket::MEDIA_TYPE_AUDIO);
  ASSERT_FALSE(video_mid.empty());
  // When the answer is applied, both sides find port 0 in this section and go through
  // RemoveChannel, whether or not the offer had already made a channel.
  EXPECT_EQ(nullptr, pair.caller()->media_channel_for_testing(video_mid));
  EXPECT_EQ(nullptr, pair.callee()->media_channel_for_testing(video_mid));
  // Audio is the control: it shows that the video channels are absent because of the rejection and
  // not because media failed altogether.
  EXPECT_NE(nullptr, pair.caller()->media_channel_for_testing(audio_mid));
  EXPECT_NE(nullptr, pair.callee()->media_channel_for_testing(audio_mid));
  // The caller's video sender no longer feeds a channel; changing its
  // track reaches nothing and breaks nothing.
  auto sender = MediaPeerPair::SenderOf(pair.caller_proxy(), cricket::MEDIA_TYPE_VIDEO);
  // RemoveChannel has set the sender's media channel to null, so the change stays within the
  // sender.
  EXPECT_TRUE(sender->SetTrack(nullptr));
}

TEST(PeerConnectionSrtpTrialTest, MediaFlowsUnprotectedWhenBothDisableIt) {
  // Field trials are global to the process, so this one is cleared below, as soon as both
  // connections have been made.
  field_trial::InitApplicationFieldTrialsFromString("ZELK-DisableSrtpProtect/Enabled/");
  test::FakeMediaEngine engine;
  test::FakeCallFactory calls;
  MediaPeerPair::Options o;
  o.media_engine = &engine;
  o.call_factory = &calls;
  // One kind of media is enough here, and it leaves a single channel per side to watch.
  o.video = false;
  {
    MediaPeerPair pair(o);
    // The trial is read when the connections are made.
    field_trial::InitApplicationFieldTrialsFromString(nullptr);
    ASSERT_TRUE(pair.Connect());
    auto* caller = static_cast<RecordingVoiceChannel*>(pair.caller()->media_channel_for_testing(
        MediaPeerPair::MidOf(pair.caller_proxy(), cricket::MEDIA_TYPE_AUDIO)));
    auto* callee = static_cast<RecordingVoiceChannel*>(pair.callee()->media_channel_for_testing(
        MediaPeerPair::MidOf(pair.callee_proxy(), cricket::MEDIA_TYPE_AUDIO)));
    ASSERT_TRUE(caller && callee);
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(caller->record.mu);
      return caller->record.ready_to_send;
    }, 3000));
    ASSERT_TRUE(pair.worker_thread()->Invoke<bool>(RTC_FROM_HERE,
                                                   [&] { return caller->SendSynthetic(4, 80); }));
    EXPECT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(callee->record.mu);
      // Arrival is the main point: with protection off at both ends, packets still pass through
      // the SRTP transport's usual path.
      return callee->record.rtp.size() == 4;
    }, 3000));
    // Unprotected packets are still counted as sent, 4 for the burst of 4.
    EXPECT_EQ(4u, pair.caller()->srtp_stats().rtp_sent);
    // The receiver must not try to authenticate the plain packets, as they carry no tag and would
    // be dropped.
    EXPECT_EQ(0u, pair.callee()->srtp_stats().unprotect.dropped());
  }
}

}  // namespace
}  // namespace webrtc
