// Two voice engines, each with its own Call and virtual audio device, with
// one voice media channel each: A sends a tone, B plays it. The devices run
// on their own real-time threads, so the checks are loose and every wait is
// bounded.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <cmath>
#include <memory>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "call/call.h"
#include "gtest/gtest.h"
#include "media/engine/webrtc_voice_engine.h"
#include "modules/audio_device/audio_device_impl.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

constexpr uint32_t kSsrcA = 0xA1A1;
constexpr uint32_t kSsrcB = 0xB2B2;
constexpr int kRate = 48000;

// Hands what one channel sends to its peer on the worker thread.
class LoopbackInterface : public MediaChannel::NetworkInterface {
 public:
  explicit LoopbackInterface(rtc::Thread* worker) : worker_(worker) {}
  bool SendPacket(rtc::CopyOnWriteBuffer* packet, const webrtc::PacketOptions&) override {
    // Every n-th first transmission is lost (resends always get through).
    const int n = drop_every.load();
    if (n > 0 && packet->size() >= 2 && (packet->data()[1] & 0x7f) == 111 &&
        ++sent_ % n == 0 && !Resend(*packet)) {
      ++dropped;
      return true;
    }
    rtc::CopyOnWriteBuffer copy = *packet;
    worker_->PostTask(RTC_FROM_HERE, [this, copy] {
      if (peer != nullptr) peer->OnPacketReceived(copy, -1);
    });
    return true;
  }
  bool SendRtcp(rtc::CopyOnWriteBuffer* packet) override {
    rtc::CopyOnWriteBuffer copy = *packet;
    worker_->PostTask(RTC_FROM_HERE, [this, copy] {
      if (peer != nullptr) peer->OnRtcpReceived(copy, -1);
    });
    return true;
  }
  // Worker thread only.
  MediaChannel* peer = nullptr;
  std::atomic<int> drop_every{0};
  std::atomic<int> dropped{0};

 private:
  // A resend repeats a sequence number already seen.
  bool Resend(const rtc::CopyOnWriteBuffer& packet) {
    const uint16_t seq = static_cast<uint16_t>((packet.data()[2] << 8) | packet.data()[3]);
    std::lock_guard<std::mutex> lock(mu_);
    return !seen_.insert(seq).second;
  }
  std::mutex mu_;
  std::set<uint16_t> seen_;
  int sent_ = 0;
  rtc::Thread* const worker_;
};

double Frequency(const std::vector<int16_t>& s) {
  size_t crossings = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings / 2.0 / (static_cast<double>(s.size()) / kRate);
}

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

struct Side {
  std::unique_ptr<WebRtcVoiceEngine> engine;
  std::unique_ptr<webrtc::Call> call;
  std::unique_ptr<WebRtcVoiceMediaChannel> channel;
  std::unique_ptr<LoopbackInterface> iface;
};

class VoiceChannelPairTest : public ::testing::Test {
 protected:
  VoiceChannelPairTest()
      : worker_(rtc::Thread::Create()), task_queue_factory_(webrtc::CreateDefaultTaskQueueFactory()) {
    worker_->Start();
    renderer_ = new webrtc::RecordingRenderer(kRate, 1, kRate * 20);
    Make(&a_, webrtc::CreateSineCapturer(kRate, 1, 440.0, 9000),
         webrtc::CreateDiscardRenderer(kRate, 1));
    Make(&b_, webrtc::CreateSilenceCapturer(kRate, 1),
         std::unique_ptr<webrtc::AudioRenderer>(renderer_));
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      a_.iface->peer = b_.channel.get();
      b_.iface->peer = a_.channel.get();
    });
  }

  ~VoiceChannelPairTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      for (Side* side : {&a_, &b_}) {
        side->iface->peer = nullptr;
        side->channel.reset();
        side->call.reset();
        side->engine.reset();
      }
    });
    worker_->Stop();
  }

  void Make(Side* side, std::unique_ptr<webrtc::AudioCapturer> capturer,
            std::unique_ptr<webrtc::AudioRenderer> renderer) {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      MediaEngineDependencies deps;
      deps.task_queue_factory = task_queue_factory_.get();
      deps.adm = webrtc::CreateVirtualAudioDeviceModule(task_queue_factory_.get(),
                                                        std::move(capturer), std::move(renderer));
      side->engine = std::make_unique<WebRtcVoiceEngine>(&deps);
      side->engine->Init();
      webrtc::Call::Config config;
      config.task_queue_factory = task_queue_factory_.get();
      config.audio_state = side->engine->GetAudioState();
      side->call = webrtc::Call::Create(config);
      ASSERT_NE(side->call, nullptr);
      side->channel.reset(static_cast<WebRtcVoiceMediaChannel*>(
          side->engine->CreateMediaChannel(side->call.get(), MediaConfig(), AudioOptions())));
      side->iface = std::make_unique<LoopbackInterface>(worker_.get());
      side->channel->SetInterface(side->iface.get());
      side->channel->OnReadyToSend(true);
    });
  }

  // Negotiates A -> B with the engines' own codec lists.
  void Connect(bool b_signals_ssrc) {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      AudioSendParameters send;
      send.codecs = a_.engine->send_codecs();
      send.extensions = a_.engine->GetRtpHeaderExtensions();
      ASSERT_TRUE(a_.channel->SetSendParameters(send));
      StreamParams sp;
      sp.ssrcs = {kSsrcA};
      sp.cname = "a";
      ASSERT_TRUE(a_.channel->AddSendStream(sp));
      AudioRecvParameters recv;
      recv.codecs = b_.engine->recv_codecs();
      recv.extensions = b_.engine->GetRtpHeaderExtensions();
      ASSERT_TRUE(b_.channel->SetRecvParameters(recv));
      StreamParams b_send;
      b_send.ssrcs = {kSsrcB};
      b_send.cname = "b";
      AudioSendParameters b_params;
      b_params.codecs = b_.engine->send_codecs();
      ASSERT_TRUE(b_.channel->SetSendParameters(b_params));
      ASSERT_TRUE(b_.channel->AddSendStream(b_send));  // for its RTCP SSRC
      if (b_signals_ssrc) {
        StreamParams remote;
        remote.ssrcs = {kSsrcA};
        ASSERT_TRUE(b_.channel->AddRecvStream(remote));
      }
      AudioRecvParameters a_recv;
      a_recv.codecs = a_.engine->recv_codecs();
      ASSERT_TRUE(a_.channel->SetRecvParameters(a_recv));
      b_.channel->SetPlayout(true);
      a_.channel->SetSend(true);
    });
  }

  // Waits (bounded) until B has played `seconds` of audio after the first
  // audible sample; returns that audio.
  std::vector<int16_t> WaitForPlayout(double seconds) {
    rtc::Event never;
    for (int i = 0; i < 150; ++i) {
      never.Wait(100, rtc::Event::kForever);
      const std::vector<int16_t> samples = renderer_->samples();
      size_t first = 0;
      while (first < samples.size() && std::abs(int{samples[first]}) < 500) ++first;
      const size_t wanted = static_cast<size_t>(seconds * kRate);
      if (samples.size() - std::min(first, samples.size()) >= wanted + kRate / 2)
        return std::vector<int16_t>(samples.end() - wanted, samples.end());
    }
    return {};
  }

  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  webrtc::RecordingRenderer* renderer_;  // owned by B's device
  Side a_;
  Side b_;
};

TEST_F(VoiceChannelPairTest, ToneFlowsEngineToEngine) {
  Connect(true);
  const std::vector<int16_t> played = WaitForPlayout(1.0);
  ASSERT_FALSE(played.empty()) << "no audio played out";
  EXPECT_NEAR(Frequency(played), 440, 40);
  const double rms = Rms(played);
  // The capture path runs echo cancellation, gain control and noise
  // suppression: the level may move, but not vanish.
  EXPECT_GT(rms, 9000 / std::sqrt(2.0) * 0.2);
  EXPECT_LT(rms, 32767);

  VoiceMediaInfo a_info, b_info;
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    ASSERT_TRUE(a_.channel->GetStats(&a_info));
    ASSERT_TRUE(b_.channel->GetStats(&b_info));
  });
  ASSERT_EQ(a_info.senders.size(), 1u);
  EXPECT_EQ(a_info.senders[0].ssrc, kSsrcA);
  EXPECT_GT(a_info.senders[0].stats.packets_sent, 20u);
  EXPECT_EQ(a_info.senders[0].stats.codec_name, "opus");
  // The Call's allocator gave the stream its share, within its bounds.
  EXPECT_GT(a_info.senders[0].stats.target_bitrate_bps, 0);
  EXPECT_LE(a_info.senders[0].stats.target_bitrate_bps, 32000);
  ASSERT_EQ(b_info.receivers.size(), 1u);
  EXPECT_EQ(b_info.receivers[0].ssrc, kSsrcA);
  EXPECT_GT(b_info.receivers[0].stats.packets_rcvd, 20u);
  EXPECT_EQ(b_info.receivers[0].stats.codec_payload_type, 111);
}

// Through two Calls (pacer, history, RTCP fan-out): lost packets are asked
// for, resent with the retransmit flag, and counted on both sides.
TEST_F(VoiceChannelPairTest, LostPacketsAreResentThroughTheCalls) {
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    AudioOptions jitter;
    jitter.audio_jitter_buffer_min_delay_ms = 250;
    b_.engine->ApplyOptions(jitter);
  });
  a_.iface->drop_every = 10;
  Connect(true);
  const std::vector<int16_t> played = WaitForPlayout(1.5);
  ASSERT_FALSE(played.empty());
  EXPECT_GT(a_.iface->dropped.load(), 5);
  VoiceMediaInfo a_info, b_info;
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    a_.channel->GetStats(&a_info);
    b_.channel->GetStats(&b_info);
  });
  ASSERT_EQ(a_info.senders.size(), 1u);
  ASSERT_EQ(b_info.receivers.size(), 1u);
  EXPECT_GT(b_info.receivers[0].stats.nacks_sent, 0u);
  EXPECT_GT(a_info.senders[0].stats.nacks_received, 0u);
  EXPECT_GT(a_info.senders[0].stats.retransmitted_packets_sent, 0u);
  EXPECT_GT(b_info.receivers[0].stats.retransmitted_packets_rcvd, 0u);
  EXPECT_NEAR(Frequency(played), 440, 40);
}

TEST_F(VoiceChannelPairTest, UnsignalledStreamIsPlayedAndVolumeApplies) {
  Connect(false);
  const std::vector<int16_t> loud = WaitForPlayout(0.5);
  ASSERT_FALSE(loud.empty()) << "the unsignalled stream was not played";
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    ASSERT_NE(b_.channel->recv_stream(kSsrcA), nullptr);
    EXPECT_FALSE(b_.channel->SetOutputVolume(kSsrcA, -1.0));
    EXPECT_FALSE(b_.channel->SetOutputVolume(12345, 1.0));
    EXPECT_TRUE(b_.channel->SetOutputVolume(kSsrcA, 0.0));
  });
  const size_t before = renderer_->samples().size();
  rtc::Event never;
  std::vector<int16_t> quiet;
  for (int i = 0; i < 100 && quiet.empty(); ++i) {
    never.Wait(100, rtc::Event::kForever);
    const std::vector<int16_t> samples = renderer_->samples();
    if (samples.size() > before + kRate)
      quiet.assign(samples.end() - kRate / 2, samples.end());
  }
  ASSERT_FALSE(quiet.empty());
  EXPECT_LT(Rms(quiet), 50);
}

TEST_F(VoiceChannelPairTest, NegotiationErrorsAreRefused) {
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    AudioSendParameters send;
    Codec g722;
    g722.id = 9;
    g722.name = "G722";
    g722.clockrate = 8000;
    send.codecs = {g722};
    EXPECT_FALSE(a_.channel->SetSendParameters(send));
    AudioRecvParameters recv;
    recv.codecs = a_.engine->recv_codecs();
    recv.codecs.push_back(recv.codecs[0]);  // the same payload type twice
    EXPECT_FALSE(a_.channel->SetRecvParameters(recv));
    recv.codecs.pop_back();
    Codec bad = recv.codecs[0];
    bad.id = 200;
    recv.codecs.push_back(bad);
    EXPECT_FALSE(a_.channel->SetRecvParameters(recv));
    // A media SSRC with a FEC SSRC needs audio FEC switched on.
    StreamParams two;
    two.ssrcs = {1, 2};
    EXPECT_FALSE(a_.channel->AddRecvStream(two));
    StreamParams none;
    EXPECT_FALSE(a_.channel->AddRecvStream(none));
    EXPECT_FALSE(a_.channel->AddSendStream(none));
    StreamParams one;
    one.ssrcs = {77};
    EXPECT_TRUE(a_.channel->AddRecvStream(one));
    EXPECT_FALSE(a_.channel->AddRecvStream(one));
    EXPECT_TRUE(a_.channel->RemoveRecvStream(77));
    EXPECT_FALSE(a_.channel->RemoveRecvStream(77));
  });
}


TEST_F(VoiceChannelPairTest, SendBitrateBoundsFollowNegotiation) {
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    StreamParams sp;
    sp.ssrcs = {kSsrcA};
    ASSERT_TRUE(a_.channel->AddSendStream(sp));
    struct Case {
      const char* maxaveragebitrate;  // null: none
      int max_bandwidth_bps;
      int expected_max;
    };
    const Case cases[] = {
        {nullptr, -1, 32000},     // the codec's own target
        {"64000", -1, 64000},     // the far end allows more
        {"64000", 20000, 20000},  // b=AS wins when lower
        {"9999999", -1, 510000},  // never above what the codec can do
        {"junk", -1, 32000},
    };
    for (const Case& c : cases) {
      AudioSendParameters send;
      send.codecs = a_.engine->send_codecs();
      if (c.maxaveragebitrate) send.codecs[0].SetParam("maxaveragebitrate", c.maxaveragebitrate);
      send.max_bandwidth_bps = c.max_bandwidth_bps;
      ASSERT_TRUE(a_.channel->SetSendParameters(send));
      const webrtc::AudioSendStream::Config& config = a_.channel->send_stream(kSsrcA)->GetConfig();
      EXPECT_EQ(config.max_bitrate_bps, c.expected_max)
          << (c.maxaveragebitrate ? c.maxaveragebitrate : "none") << " " << c.max_bandwidth_bps;
      EXPECT_EQ(config.min_bitrate_bps, std::min(6000, c.expected_max));
      EXPECT_EQ(config.rtp.nack.rtp_history_ms, WebRtcVoiceEngine::kNackRtpHistoryMs);
    }
  });
}


class FecTrials : public webrtc::WebRtcKeyValueConfig {
 public:
  std::string Lookup(const std::string& key) const override {
    return key == "Zelk-FECVersion" ? "version:2.0" : "";
  }
};

// With CRs FEC negotiated, a remote stream with a FEC-FR group gets its FEC
// receive stream, configured as the audio kind, and its statistics say so.
TEST(VoiceChannelFecTest, RecvStreamWithFecSsrcGetsAFecReceiveStream) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  worker->Start();
  auto task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
  FecTrials trials;
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    MediaEngineDependencies deps;
    deps.task_queue_factory = task_queue_factory.get();
    deps.adm = webrtc::CreateVirtualAudioDeviceModule(task_queue_factory.get(), nullptr, nullptr);
    deps.trials = &trials;
    WebRtcVoiceEngine engine(&deps);
    engine.Init();
    webrtc::Call::Config config;
    config.task_queue_factory = task_queue_factory.get();
    config.audio_state = engine.GetAudioState();
    config.trials = &trials;
    std::unique_ptr<webrtc::Call> call = webrtc::Call::Create(config);
    ASSERT_NE(call, nullptr);
    std::unique_ptr<WebRtcVoiceMediaChannel> channel(static_cast<WebRtcVoiceMediaChannel*>(
        engine.CreateMediaChannel(call.get(), MediaConfig(), AudioOptions())));
    AudioRecvParameters recv;
    recv.codecs = engine.recv_codecs();
    const auto crsfec = std::find_if(recv.codecs.begin(), recv.codecs.end(),
                                     [](const Codec& c) { return c.name == "crsfec"; });
    ASSERT_NE(crsfec, recv.codecs.end());
    ASSERT_TRUE(channel->SetRecvParameters(recv));
    EXPECT_EQ(channel->audio_fec_payload_type(), crsfec->id);

    StreamParams with_fec;
    with_fec.ssrcs = {500, 501};
    with_fec.ssrc_groups.emplace_back(kFecFrSsrcGroupSemantics, std::vector<uint32_t>{500, 501});
    ASSERT_TRUE(channel->AddRecvStream(with_fec));
    StreamParams plain;
    plain.ssrcs = {600};
    ASSERT_TRUE(channel->AddRecvStream(plain));
    EXPECT_EQ(channel->recv_fec_stream(600), nullptr);

    webrtc::FlexfecReceiveStream* fec = channel->recv_fec_stream(500);
    if (fec != nullptr) {
      const webrtc::FlexfecReceiveStream::Config& c = fec->GetConfig();
      EXPECT_EQ(c.remote_ssrc, 501u);
      EXPECT_EQ(c.protected_media_ssrcs, std::vector<uint32_t>{500});
      EXPECT_EQ(c.local_ssrc, 500u);
      EXPECT_EQ(c.rtcp_mode, webrtc::FlexfecReceiveStream::Config::RtcpMode::kOff);
      EXPECT_TRUE(c.transport_cc);
      EXPECT_EQ(c.media_type, webrtc::FlexfecReceiveStream::kMediaTypeAudio);
      EXPECT_EQ(c.fec_kind, webrtc::FlexfecReceiveStream::kFecKindCrsfec);
      EXPECT_EQ(c.payload_type, crsfec->id);
    } else {
      ADD_FAILURE() << "the Call made no FEC receive stream";
    }
    VoiceMediaInfo info;
    ASSERT_TRUE(channel->GetStats(&info));
    ASSERT_EQ(info.receivers.size(), 2u);
    for (const VoiceReceiverInfo& r : info.receivers) {
      const bool has_fec = r.ssrc == 500;
      EXPECT_EQ(r.stats.fec_stats.find("\"enable\":true") != std::string::npos, has_fec)
          << r.stats.fec_stats;
      EXPECT_NE(r.stats.fec_stats.find("\"numFecRecoveredRate\""), std::string::npos);
    }
    EXPECT_TRUE(channel->RemoveRecvStream(500));

    // Send side: the stream named before the codecs gets its FEC once
    // CRs FEC is negotiated.
    StreamParams local;
    local.ssrcs = {700, 701};
    local.ssrc_groups.emplace_back(kFecFrSsrcGroupSemantics, std::vector<uint32_t>{700, 701});
    ASSERT_TRUE(channel->AddSendStream(local));
    EXPECT_EQ(channel->send_stream(700)->GetConfig().rtp.fec_ssrc, 0u);
    AudioSendParameters send;
    send.codecs = engine.send_codecs();
    ASSERT_TRUE(channel->SetSendParameters(send));
    const webrtc::AudioSendStream::Config& sc = channel->send_stream(700)->GetConfig();
    EXPECT_EQ(sc.rtp.fec_ssrc, 701u);
    EXPECT_EQ(sc.rtp.fec_kind, 3);
    ASSERT_TRUE(sc.send_codec_spec);
    EXPECT_EQ(sc.send_codec_spec->fec_payload_type, std::optional<int>(crsfec->id));
    EXPECT_EQ(sc.send_codec_spec->payload_type, 111);
    channel.reset();
    call.reset();
  });
  worker->Stop();
}

}  // namespace
}  // namespace cricket
