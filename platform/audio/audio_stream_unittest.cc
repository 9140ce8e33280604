// Two audio streams end to end: a send stream fed through one audio state's
// capture path, a link (loopback or simulated), and a receive stream played
// out through another audio state's mixer. Everything runs on the test
// thread on the fake clock, one 10 ms block per step.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "audio/audio_receive_stream.h"
#include "audio/audio_send_stream.h"
#include "audio/external_audio_encoded_data.h"
#include "gtest/gtest.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/crs_fec_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "system_wrappers/include/field_trial.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {
namespace {

// Media and FEC packets share the forward RTP link, so their SSRCs have to differ: DeliverRtp
// tells the two apart by them.
constexpr uint32_t kSendSsrc = 0x1234;
constexpr uint32_t kReceiverSsrc = 0x5678;
constexpr int kPayloadType = 111;
constexpr uint32_t kFecSsrc = 0x9abc;
constexpr int kFecPayloadType = 113;
constexpr int kRate = 48000;
// Samples per channel in one 10 ms block: 48000 / 100 = 480.
constexpr int kBlock = kRate / 100;
constexpr double kPi = 3.14159265358979323846;

// One direction of the link: straight through, or through the simulator.
class Link {
 public:
  using Deliver = std::function<void(std::vector<uint8_t>)>;
  // The pipe also hands over a time, which is dropped here because the receiving side reads the
  // fake clock itself.
  Link(const BuiltInNetworkBehaviorConfig& config, uint64_t seed, Deliver deliver)
      : pipe_(config, seed, [deliver](std::vector<uint8_t> packet, int64_t) {
          deliver(std::move(packet));
        }) {}
  void Send(const uint8_t* data, size_t size) { pipe_.Send(data, size); }
  void Process() { pipe_.Process(); }
  const SimulatedPacketPipe::Stats& stats() const { return pipe_.stats(); }

 private:
  SimulatedPacketPipe pipe_;
};

// Hands a stream's outgoing packets to the links. The sender's transport has separate links for
// RTP and RTCP; the receiver's is given its one RTCP link for both.
class LinkTransport : public Transport {
 public:
  explicit LinkTransport(Link* rtp, Link* rtcp) : rtp_(rtp), rtcp_(rtcp) {}
  bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions&) override {
    // The count goes up before the lookup, which makes the drop numbers 1-based. It covers
    // whatever the stream sends as RTP, so FEC packets and retransmissions also use up numbers. A
    // dropped packet still returns true, so to the sender it looks like a loss on the network and
    // not like a failed send.
    ++rtp_packets;
    if (drop_rtp_.count(rtp_packets)) return true;
    rtp_->Send(packet, length);
    return true;
  }
  bool SendRtcp(const uint8_t* packet, size_t length) override {
    ++rtcp_packets;
    rtcp_->Send(packet, length);
    return true;
  }
  // Drops the n-th RTP datagram (1-based) on the way.
  void DropRtp(size_t n) { drop_rtp_.insert(n); }
  size_t rtp_packets = 0;
  size_t rtcp_packets = 0;

 private:
  Link* rtp_;
  Link* rtcp_;
  std::set<size_t> drop_rtp_;
};

// Implements the events of both directions, so one class serves as the observer of either stream.
// Tests use a separate instance for each side to see which side raised what.
class RecordingObserver : public FirstMediaFrameObserver, public StreamStatisticsObserver {
 public:
  void OnFirstAudioFrame(int64_t time_ms) override {
    ++first_audio_frames;
    first_audio_time_ms = time_ms;
  }
  void OnFirstVideoFrame(int64_t, const VideoFrame&) override {}
  void OnSendFirstLocalVideoFrame(int) override {}
  void OnSendFirstLocalAudioFrame() override { ++first_local_audio_frames; }
  void OnAudioLevel(double level) override { levels.push_back(level); }
  void OnSenderHistogramsUpdated(const std::string& text) override { sender_text = text; }
  void OnReceiverHistogramsUpdated(const std::string& text) override { receiver_text = text; }

  int first_audio_frames = 0;
  int64_t first_audio_time_ms = -1;
  int first_local_audio_frames = 0;
  std::vector<double> levels;
  std::string sender_text;
  std::string receiver_text;
};

struct Tone {
  double frequency_hz;
  double amplitude;
};

// Zero crossings per second / 2, over one channel of interleaved samples.
double EstimateFrequency(const std::vector<int16_t>& samples, size_t channels, size_t channel) {
  // A sine crosses zero twice per period: one second of 1000 Hz gives about 2000 crossings, and
  // 2000 / 2 / 1 s = 1000. Zero counts as positive, so a sample of exactly 0 between the two signs
  // is one crossing, not two. The input must hold at least one frame, as its duration is a
  // divisor.
  size_t crossings = 0;
  const size_t frames = samples.size() / channels;
  for (size_t i = 1; i < frames; ++i) {
    const int16_t a = samples[(i - 1) * channels + channel];
    const int16_t b = samples[i * channels + channel];
    if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) ++crossings;
  }
  return crossings / 2.0 / (static_cast<double>(frames) / kRate);
}

double Rms(const std::vector<int16_t>& samples, size_t channels, size_t channel) {
  double sum = 0;
  const size_t frames = samples.size() / channels;
  for (size_t i = 0; i < frames; ++i) {
    // Held as a double so that the squares, up to about 1.07e9 each, can be summed over seconds of
    // audio without overflow.
    const double v = samples[i * channels + channel];
    sum += v * v;
  }
  return frames ? std::sqrt(sum / frames) : 0.0;
}

// What a test can vary about a pair. The defaults give a mono stream with neither NACK nor
// separate FEC. Indexing into fmtp adds to the default parameters, while assigning a new map drops
// them.
struct PairOptions {
  size_t channels = 1;
  SdpAudioFormat::Parameters fmtp = {{"minptime", "10"}, {"useinbandfec", "1"}};
  // Used for both ends. Zero also leaves nack_enabled false in the send codec.
  int nack_history_ms = 0;
  int min_delay_ms = 0;
  // 3: CRs FEC on kFecSsrc, recovered on the receiving side.
  int fec_kind = 0;
  // The send stream's pre-encoded audio hook.
  rtc::scoped_refptr<rtc::RefCountInterface> custom_encoded_data;
  BuiltInNetworkBehaviorConfig forward;   // RTP and the sender's RTCP
  BuiltInNetworkBehaviorConfig backward;  // the receiver's RTCP
};

// Builds both streams with their links and moves them forward in lockstep. The order of the
// members matters: the clock comes first, so the rest is created and destroyed under fake time,
// and the links and transports come before the streams that hold pointers to them.
class AudioStreamPair {
 public:
  explicit AudioStreamPair(const PairOptions& options)
      : options_(options),
        forward_rtp_(options.forward, 1, [this](std::vector<uint8_t> p) { DeliverRtp(p); }),
        forward_rtcp_(options.forward, 2,
                      [this](std::vector<uint8_t> p) { receive_->DeliverRtcp(p.data(), p.size()); }),
        backward_rtcp_(options.backward, 3,
                       [this](std::vector<uint8_t> p) { send_->DeliverRtcp(p.data(), p.size()); }),
        send_transport_(&forward_rtp_, &forward_rtcp_),
        receive_transport_(&backward_rtcp_, &backward_rtcp_) {
    // Both streams and map_ use the same extension ids. The map is needed because DeliverRtp
    // parses the raw bytes itself before the receive stream sees a packet.
    extensions_ = {RtpExtension(kUriAudioLevel, 1), RtpExtension(kUriAudioRetransmit, 2)};
    map_ = RtpHeaderExtensionMap(extensions_);

    // Two separate states, so the sender's capture path and the receiver's mixer share nothing but
    // the links. No device module is set; Step calls the two transports in its place.
    send_state_ = AudioState::Create(AudioState::Config());
    receive_state_ = AudioState::Create(AudioState::Config());

    SdpAudioFormat format("opus", 48000, 2, options.fmtp);
    AudioSendStream::Config send_config(&send_transport_);
    send_config.rtp.ssrc = kSendSsrc;
    send_config.rtp.c_name = "sender";
    send_config.rtp.extensions = extensions_;
    send_config.rtp.nack.rtp_history_ms = options.nack_history_ms;
    send_config.send_codec_spec = AudioSendStream::Config::SendCodecSpec(kPayloadType, format);
    send_config.send_codec_spec->nack_enabled = options.nack_history_ms > 0;
    send_config.encoder_factory = CreateBuiltinAudioEncoderFactory();
    if (options.fec_kind != 0) {
      send_config.rtp.fec_ssrc = kFecSsrc;
      send_config.rtp.fec_kind = options.fec_kind;
      send_config.send_codec_spec->fec_payload_type = kFecPayloadType;
      fec_receiver_ = std::make_unique<CRsfecReceiver>(kFecSsrc, kSendSsrc, &recovered_);
      // The receiver above already holds the address of recovered_, but it is not fed before the
      // first Step, so setting the back pointer here is early enough.
      recovered_.pair = this;
    }
    // A copy, so that the hook for pre-encoded audio reaches the send stream alone and the receive
    // stream gets the plain dependencies.
    CallStreamDependencies send_deps = deps_;
    send_deps.custom_encoded_data = options.custom_encoded_data;
    send_ = std::make_unique<internal::AudioSendStream>(send_config, send_state_, send_deps);

    AudioReceiveStream::Config receive_config;
    receive_config.rtp.remote_ssrc = kSendSsrc;
    receive_config.rtp.local_ssrc = kReceiverSsrc;
    receive_config.rtp.extensions = extensions_;
    receive_config.rtp.nack.rtp_history_ms = options.nack_history_ms;
    receive_config.rtcp_send_transport = &receive_transport_;
    receive_config.decoder_map = {{kPayloadType, format}};
    receive_config.decoder_factory = CreateBuiltinAudioDecoderFactory();
    receive_config.jitter_buffer_min_delay_ms = options.min_delay_ms;
    receive_ = std::make_unique<internal::AudioReceiveStream>(receive_config, receive_state_, deps_);
  }

  void Start() {
    send_->Start();
    receive_->Start();
  }

  // One 10 ms step: capture a block of `tones` (one per channel), move the
  // links, run RTCP, play one block out.
  void Step(const std::vector<Tone>& tones) {
    const size_t channels = options_.channels;
    std::vector<int16_t> block(kBlock * channels);
    for (int i = 0; i < kBlock; ++i) {
      for (size_t c = 0; c < channels; ++c) {
        // With fewer tones than channels the last tone is repeated, so a mono tone list also fills
        // a stereo block. The list must not be empty, since size() - 1 would wrap around.
        const Tone& tone = tones[std::min(c, tones.size() - 1)];
        block[i * channels + c] = static_cast<int16_t>(
            tone.amplitude * std::sin(2 * kPi * tone.frequency_hz * (sample_ + i) / kRate));
      }
    }
    // The running position keeps the sine continuous from block to block. Restarting at zero would
    // put a jump at block borders whenever the period does not divide 480 samples, and so add
    // false crossings.
    sample_ += kBlock;
    uint32_t mic = 0;
    if (capture_) {
      // The third argument is the size of one frame over all channels in bytes: 2 for mono and 4
      // for stereo, with 16-bit samples.
      send_state_->audio_transport()->RecordedDataIsAvailable(block.data(), kBlock,
                                                              2 * channels, channels, kRate, 0, 0,
                                                              0, false, mic);
    }
    // Time moves before the links, the RTCP modules and the playout are run, so they all work at
    // the same new time. The capture above still belongs to the old one.
    clock_.AdvanceTime(10);
    forward_rtp_.Process();
    forward_rtcp_.Process();
    backward_rtcp_.Process();
    send_->channel()->rtp_rtcp()->Process();
    receive_->channel()->rtp_rtcp()->Process();

    std::vector<int16_t> out(kBlock * channels);
    size_t written = 0;
    int64_t elapsed = 0, ntp = 0;
    receive_state_->audio_transport()->NeedMorePlayData(kBlock, 2 * channels, channels, kRate,
                                                        out.data(), written, &elapsed, &ntp);
    // The whole block is kept whatever was reported as written, and it starts out as zeros. The
    // recording therefore grows by 480 frames a step, which is what lets Tail turn seconds into
    // samples.
    played_.insert(played_.end(), out.begin(), out.end());
  }

  void Run(int blocks, const std::vector<Tone>& tones) {
    for (int i = 0; i < blocks; ++i) Step(tones);
  }

  // The last `seconds` of playout.
  std::vector<int16_t> Tail(double seconds) const {
    // One second of stereo is 48000 * 2 = 96000 samples. If less has been played, the whole
    // recording is returned.
    const size_t n = static_cast<size_t>(seconds * kRate) * options_.channels;
    return std::vector<int16_t>(played_.end() - std::min(n, played_.size()), played_.end());
  }

  void DeliverRtp(const std::vector<uint8_t>& bytes) {
    RtpPacketReceived packet(&map_, rtc::TimeMillis());
    if (!packet.Parse(bytes)) {
      ++malformed_;
      return;
    }
    // The FEC receiver has to see media packets as well as FEC packets, because it rebuilds a lost
    // packet from the ones that did arrive. It is therefore fed before the FEC packets are sorted
    // out below.
    if (fec_receiver_) fec_receiver_->OnRtpPacket(packet);
    // FEC packets stop here: the receive stream is not configured for their SSRC, and the marker
    // count and payload sizes below are meant for media.
    if (packet.Ssrc() == kFecSsrc) {
      ++fec_packets_;
      return;
    }
    if (packet.Marker()) ++markers_;
    payload_sizes_.push_back(packet.payload_size());
    receive_->OnRtpPacket(packet);
  }

  // Media packets the FEC receiver rebuilt go to the stream like any other.
  struct RecoveredSink : public RecoveredPacketReceiver {
    void OnRecoveredPacket(const uint8_t* data, size_t length) override {
      RtpPacketReceived packet(&pair->map_, rtc::TimeMillis());
      if (!packet.Parse(data, length)) return;
      // The mark lets the receive stream count the packet as recovered, and the FEC test compares
      // that count with recovered_packets_. Rebuilt packets do not pass through DeliverRtp, so
      // they neither return to the FEC receiver nor show up in the marker count or payload sizes.
      packet.set_recovered(true);
      ++pair->recovered_packets_;
      pair->receive_->OnRtpPacket(packet);
    }
    AudioStreamPair* pair = nullptr;
  };

  rtc::ScopedFakeClock clock_;
  // False: nothing is captured (pre-encoded audio only).
  bool capture_ = true;
  PairOptions options_;
  Link forward_rtp_;
  Link forward_rtcp_;
  Link backward_rtcp_;
  LinkTransport send_transport_;
  LinkTransport receive_transport_;
  std::vector<RtpExtension> extensions_;
  RtpHeaderExtensionMap map_;
  CallStreamDependencies deps_;
  rtc::scoped_refptr<AudioState> send_state_;
  rtc::scoped_refptr<AudioState> receive_state_;
  std::unique_ptr<internal::AudioSendStream> send_;
  std::unique_ptr<internal::AudioReceiveStream> receive_;
  std::vector<int16_t> played_;
  int64_t sample_ = 0;
  size_t malformed_ = 0;
  size_t markers_ = 0;
  RecoveredSink recovered_;
  std::unique_ptr<CRsfecReceiver> fec_receiver_;
  size_t fec_packets_ = 0;
  size_t recovered_packets_ = 0;
  std::vector<size_t> payload_sizes_;
};

TEST(AudioStreamTest, ToneInSameToneOut) {
  AudioStreamPair pair{PairOptions()};
  pair.Start();
  // 300 blocks are 3 s, or about 150 packets of 20 ms. Looking at the last second alone leaves out
  // the start, when the jitter buffer is still filling.
  pair.Run(300, {{1000, 8000}});
  const std::vector<int16_t> tail = pair.Tail(1.0);
  EXPECT_NEAR(EstimateFrequency(tail, 1, 0), 1000, 40);
  // A sine's RMS is its amplitude over the square root of 2, here about 5657. The wide 30% margin
  // is for a lossy codec and the jitter buffer.
  const double expected_rms = 8000 / std::sqrt(2.0);
  EXPECT_NEAR(Rms(tail, 1, 0), expected_rms, expected_rms * 0.3);

  const AudioSendStream::Stats sent = pair.send_->GetStats();
  const AudioReceiveStream::Stats got = pair.receive_->GetStats();
  EXPECT_GT(sent.packets_sent, 140u);  // 20 ms packets for 3 s
  EXPECT_EQ(sent.codec_name, "opus");
  EXPECT_EQ(got.packets_rcvd, sent.packets_sent);
  EXPECT_EQ(got.packets_lost, 0);
  EXPECT_EQ(got.codec_payload_type, kPayloadType);
  EXPECT_GT(got.total_samples_received, 0u);
  EXPECT_NEAR(sent.audio_level, 8000, 200);
  EXPECT_GT(got.audio_level, 4000);
  // Only the first packet opens a talkspurt: the tone never pauses.
  EXPECT_EQ(pair.markers_, 1u);
  EXPECT_EQ(pair.malformed_, 0u);
}

TEST(AudioStreamTest, StereoKeepsChannelsApart) {
  PairOptions options;
  options.channels = 2;
  options.fmtp["stereo"] = "1";
  options.fmtp["sprop-stereo"] = "1";
  AudioStreamPair pair(options);
  pair.Start();
  // Two well separated tones: swapped channels would exchange the estimates, and a downmix would
  // give both channels the same one.
  pair.Run(300, {{600, 8000}, {1500, 8000}});
  const std::vector<int16_t> tail = pair.Tail(1.0);
  EXPECT_NEAR(EstimateFrequency(tail, 2, 0), 600, 40);
  EXPECT_NEAR(EstimateFrequency(tail, 2, 1), 1500, 60);
  EXPECT_GT(Rms(tail, 2, 0), 3000);
  EXPECT_GT(Rms(tail, 2, 1), 3000);
}

TEST(AudioStreamTest, LossIsConcealedWithoutNack) {
  PairOptions options;
  options.forward.loss_percent = 10;
  options.forward.queue_delay_ms = 40;
  AudioStreamPair pair(options);
  pair.Start();
  // 4 s are about 200 packets, so 10% loss removes roughly 20 of them, which makes a run without
  // any loss very unlikely.
  pair.Run(400, {{700, 8000}});
  const AudioReceiveStream::Stats got = pair.receive_->GetStats();
  EXPECT_GT(got.packets_lost, 0);
  EXPECT_GT(got.concealed_samples, 0u);
  EXPECT_GT(got.concealment_events, 0u);
  EXPECT_EQ(got.nacks_sent, 0u);
  EXPECT_EQ(pair.send_->GetStats().retransmitted_packets_sent, 0u);
  // Concealment keeps the tone recognisable.
  EXPECT_NEAR(EstimateFrequency(pair.Tail(2.0), 1, 0), 700, 70);
}

// Losses on a link with delay are asked for again, resent by the sender
// with the retransmit flag, and counted on both sides.
TEST(AudioStreamTest, LossesAreRetransmittedOnNack) {
  PairOptions options;
  options.nack_history_ms = 5000;
  // The playout delay has to cover noticing the gap, the request and the resend. The two link
  // delays alone take 60 + 60 = 120 ms, and a repair that comes after its playout time would be
  // concealed instead.
  options.min_delay_ms = 300;
  options.forward.queue_delay_ms = 60;
  options.backward.queue_delay_ms = 60;
  AudioStreamPair pair(options);
  // A spread of single losses, all while the tone plays.
  for (size_t n = 40; n < 200; n += 17) pair.send_transport_.DropRtp(n);
  pair.Start();
  pair.Run(500, {{1000, 8000}});
  const AudioSendStream::Stats sent = pair.send_->GetStats();
  const AudioReceiveStream::Stats got = pair.receive_->GetStats();
  EXPECT_GT(got.nacks_sent, 0u);
  EXPECT_GT(sent.nacks_received, 0u);
  EXPECT_GT(sent.retransmitted_packets_sent, 0u);
  EXPECT_GT(got.retransmitted_packets_rcvd, 0u);
  // Every drop was repaired: nothing is missing in the end.
  EXPECT_EQ(got.packets_lost, 0);
  EXPECT_NEAR(EstimateFrequency(pair.Tail(1.0), 1, 0), 1000, 40);
}

TEST(AudioStreamTest, DtxSendsAlmostNothingInSilence) {
  PairOptions options;
  options.fmtp["usedtx"] = "1";
  AudioStreamPair pair(options);
  pair.Start();
  pair.Run(100, {{1000, 8000}});
  const uint32_t after_tone = pair.send_->GetStats().packets_sent;
  // Amplitude 0 still feeds blocks into the capture path, so the encoder runs on and it is its own
  // DTX that has to hold packets back.
  pair.Run(200, {{1000, 0}});
  const uint32_t in_silence = pair.send_->GetStats().packets_sent - after_tone;
  // 2 s of 20 ms packets would be 100; DTX sends only the odd update.
  EXPECT_LT(in_silence, 30u);
  EXPECT_LT(Rms(pair.Tail(1.0), 1, 0), 300);
  const size_t markers_before = pair.markers_;
  pair.Run(100, {{1000, 8000}});
  // Speech after the pause opens a new talkspurt and plays again.
  EXPECT_GT(pair.markers_, markers_before);
  EXPECT_NEAR(EstimateFrequency(pair.Tail(0.5), 1, 0), 1000, 50);
}

// CRs FEC on its own SSRC: with the loss the allocator reports, the FEC
// controller asks for protection, FEC packets go out, and the receiver
// rebuilds what the link dropped.
TEST(AudioStreamTest, CrsFecRecoversDroppedPackets) {
  PairOptions options;
  options.fec_kind = 3;
  AudioStreamPair pair(options);
  ASSERT_NE(pair.send_->fec_generator(), nullptr);
  size_t drops = 0;
  // Numbers 60 to 398 in steps of 13 make 27 drops, so the limit of drops / 3 below is 9 lost
  // packets.
  for (size_t n = 60; n < 400; n += 13, ++drops) pair.send_transport_.DropRtp(n);
  pair.Start();
  // No Call runs in this test, so the allocator's update is made by hand. It has to come before
  // the run, because the 20% loss it reports is what makes the FEC controller ask for protection.
  BitrateAllocationUpdate update;
  update.target_bitrate_bps = 64000;
  update.stable_target_bitrate_bps = 64000;
  update.packet_loss_ratio = 0.2;
  update.round_trip_time_ms = 40;
  pair.send_->OnBitrateUpdated(update);
  pair.Run(500, {{1000, 8000}});
  EXPECT_GT(pair.fec_packets_, 0u);
  EXPECT_GT(pair.recovered_packets_, 0u);
  const AudioReceiveStream::Stats got = pair.receive_->GetStats();
  // Some drops hit FEC packets; of the media ones few stay missing.
  EXPECT_LT(got.packets_lost, static_cast<int32_t>(drops / 3));
  EXPECT_EQ(got.packets_recovered, pair.recovered_packets_);
  // The sender's counters as the statistics carry them.
  const AudioSendStream::Stats sent = pair.send_->GetStats();
  EXPECT_GT(sent.fec_packets_sent, 0u);
  // The whole text is compared, so the order of the keys and the absence of spaces are fixed too.
  // The numbers come from the same snapshot and cannot have moved on in between.
  EXPECT_EQ(sent.fec_stats, "[{\"enable\":true,\"numFecPackets\":" +
                                std::to_string(sent.fec_packets_sent) + ",\"numPackets\":" +
                                std::to_string(sent.packets_sent) + ",\"ssrc\":" +
                                std::to_string(kSendSsrc) + ",\"streamType\":0}]");
  EXPECT_NEAR(EstimateFrequency(pair.Tail(1.0), 1, 0), 1000, 40);
}

TEST(AudioStreamTest, FecKindChoosesTheGenerator) {
  struct Case {
    int kind;
    uint32_t fec_ssrc;
    std::optional<int> fec_pt;
    bool made;
    VideoFecGenerator::FecType type;
  };
  // Kinds 3 and 2 get their generators. The other rows each break one condition: a kind without a
  // generator, a zero SSRC, no payload type, and 300, which does not fit the 7 bits of an RTP
  // payload type. The type column is not looked at when nothing is made.
  const Case cases[] = {
      {3, 77, 113, true, VideoFecGenerator::FecType::kCrsFec},
      {2, 77, 112, true, VideoFecGenerator::FecType::kFlexFec},
      {1, 77, 112, false, VideoFecGenerator::FecType::kFlexFec},
      {3, 0, 113, false, VideoFecGenerator::FecType::kCrsFec},
      {3, 77, std::nullopt, false, VideoFecGenerator::FecType::kCrsFec},
      {3, 77, 300, false, VideoFecGenerator::FecType::kCrsFec},
  };
  for (const Case& c : cases) {
    AudioSendStream::Config config(nullptr);
    config.rtp.ssrc = 5;
    config.rtp.fec_ssrc = c.fec_ssrc;
    config.rtp.fec_kind = c.kind;
    config.send_codec_spec =
        AudioSendStream::Config::SendCodecSpec(kPayloadType, SdpAudioFormat("opus", 48000, 2));
    config.send_codec_spec->fec_payload_type = c.fec_pt;
    std::unique_ptr<VideoFecGenerator> generator =
        internal::AudioSendStream::MaybeCreateFecGenerator(config);
    EXPECT_EQ(generator != nullptr, c.made) << c.kind << " " << c.fec_ssrc;
    if (generator) {
      EXPECT_EQ(generator->GetFecType(), c.type);
      EXPECT_EQ(generator->FecSsrc(), std::optional<uint32_t>(c.fec_ssrc));
    }
  }
}

// Under audio adaptation Opus runs at a constant bit rate whatever the
// negotiated format says: every packet of the tone has the same size.
TEST(AudioStreamTest, AudioAdaptionForcesConstantBitrate) {
  for (bool adaption : {false, true}) {
    // Set before the pair is built, since the encoder is made in the send stream's constructor and
    // is checked right after it. Field trials are global to the process, so the end of the test
    // sets them back to none for the tests that follow.
    webrtc::field_trial::InitFieldTrialsFromString(adaption ? "Zelk-AudioAdaption/Enabled/" : "");
    PairOptions options;
    options.fmtp["maxaveragebitrate"] = "32000";
    AudioStreamPair pair(options);
    bool cbr = false;
    pair.send_->channel()->ModifyEncoder([&](AudioEncoder* encoder) {
      // The cast holds because the built-in factory is asked for "opus" in these tests. It is
      // needed to reach config(), which the general encoder interface does not offer.
      cbr = static_cast<AudioEncoderOpusImpl*>(encoder)->config().cbr_enabled;
    });
    EXPECT_EQ(cbr, adaption);
    pair.Start();
    std::vector<Tone> tones = {{300, 3000}};
    for (int i = 0; i < 100; ++i) {
      // The tone climbs from 300 to 1785 Hz, and its amplitude runs from 2000 to 6900 twice. A
      // steady tone could settle at one packet size even with a variable rate, and the two cases
      // would then look alike.
      tones[0] = {300.0 + 15 * i, 2000.0 + 100 * (i % 50)};  // a changing signal
      pair.Run(1, tones);
    }
    ASSERT_GT(pair.payload_sizes_.size(), 40u);
    // The first five packets are skipped so that the encoder's start does not count. One second
    // gives about 50 packets, so plenty remain to compare.
    const std::vector<size_t> later(pair.payload_sizes_.begin() + 5, pair.payload_sizes_.end());
    const auto [min, max] = std::minmax_element(later.begin(), later.end());
    if (adaption) {
      EXPECT_EQ(*min, *max);
      EXPECT_EQ(*min, 80u);  // 32 kbps in 20 ms
    } else {
      EXPECT_NE(*min, *max);
    }
  }
  webrtc::field_trial::InitFieldTrialsFromString("");
}

// The negotiated format parameters reach the encoder of the stream.
TEST(AudioStreamTest, FormatParametersReachTheEncoder) {
  struct Case {
    SdpAudioFormat::Parameters fmtp;
    // Reads the one setting that the row's parameter should change, from the configuration of the
    // encoder inside the running stream and not from the parsed format.
    std::function<bool(const AudioEncoderOpusConfig&)> holds;
    const char* name;
  };
  const std::vector<Case> cases = {
      {{{"useinbandfec", "1"}}, [](const AudioEncoderOpusConfig& c) { return c.fec_enabled; },
       "useinbandfec"},
      {{{"usedtx", "1"}}, [](const AudioEncoderOpusConfig& c) { return c.dtx_enabled; }, "usedtx"},
      {{{"cbr", "1"}}, [](const AudioEncoderOpusConfig& c) { return c.cbr_enabled; }, "cbr"},
      {{{"stereo", "1"}}, [](const AudioEncoderOpusConfig& c) { return c.num_channels == 2; },
       "stereo"},
      {{{"ptime", "40"}}, [](const AudioEncoderOpusConfig& c) { return c.frame_size_ms == 40; },
       "ptime"},
      {{{"maxplaybackrate", "16000"}},
       [](const AudioEncoderOpusConfig& c) { return c.max_playback_rate_hz == 16000; },
       "maxplaybackrate"},
      {{{"maxaveragebitrate", "20000"}},
       [](const AudioEncoderOpusConfig& c) { return c.bitrate_bps == 20000; }, "maxaveragebitrate"},
      {{}, [](const AudioEncoderOpusConfig& c) {
         // With no parameters these settings must be off, which shows that the rows above see the
         // effect of their parameter and not a default.
         return !c.fec_enabled && !c.dtx_enabled && !c.cbr_enabled && c.num_channels == 1;
       },
       "none"},
  };
  for (const Case& c : cases) {
    PairOptions options;
    // Replaces the map, so the default in-band FEC parameter does not leak into the other rows.
    options.fmtp = c.fmtp;
    AudioStreamPair pair(options);
    bool holds = false;
    pair.send_->channel()->ModifyEncoder([&](AudioEncoder* encoder) {
      holds = c.holds(static_cast<AudioEncoderOpusImpl*>(encoder)->config());
    });
    EXPECT_TRUE(holds) << c.name;
  }
  // 40 ms packets: half as many as 20 ms ones for the same audio.
  PairOptions long_packets;
  long_packets.fmtp = {{"ptime", "40"}};
  AudioStreamPair pair(long_packets);
  pair.Start();
  // 100 blocks are 1 s, and 1000 / 40 = 25 packets. The margin of 2 allows for a packet still
  // being filled when the run ends.
  pair.Run(100, {{1000, 8000}});
  EXPECT_NEAR(pair.send_->GetStats().packets_sent, 25u, 2u);
}

TEST(AudioStreamTest, FirstFrameAndLevelEvents) {
  AudioStreamPair pair{PairOptions()};
  RecordingObserver send_observer, receive_observer;
  // Observers are set before Start so that the first frame in either direction cannot pass
  // unnoticed.
  pair.send_->SetFirstMediaFrameObserver(&send_observer);
  pair.send_->SetStatisticsObserver(&send_observer);
  pair.receive_->SetFirstMediaFrameObserver(&receive_observer);
  pair.receive_->SetStatisticsObserver(&receive_observer);
  pair.Start();
  // 16384 is half of the 16-bit full scale of 32768, hence the level of 0.5 expected below. The
  // receive side gets a wider margin because its level is taken after coding and decoding.
  pair.Run(200, {{1000, 16384}});
  EXPECT_EQ(send_observer.first_local_audio_frames, 1);
  // This event belongs to received audio, so the observer of the sending side must not get it.
  EXPECT_EQ(send_observer.first_audio_frames, 0);
  EXPECT_EQ(receive_observer.first_audio_frames, 1);
  EXPECT_GT(receive_observer.first_audio_time_ms, 0);
  // A level every 100 ms: 20 on the send side in 2 s, fewer on the
  // receive side (play-out starts later).
  EXPECT_EQ(send_observer.levels.size(), 20u);
  EXPECT_NEAR(send_observer.levels.back(), 0.5, 0.02);
  ASSERT_GE(receive_observer.levels.size(), 10u);
  EXPECT_NEAR(receive_observer.levels.back(), 0.5, 0.2);
  pair.send_->Stop();
  pair.receive_->Stop();
  EXPECT_NE(send_observer.sender_text.find("WebRTC.Audio.Sender.PacketsSent"), std::string::npos);
  EXPECT_NE(receive_observer.receiver_text.find("WebRTC.Audio.Receiver.PacketsReceived"),
            std::string::npos);
}

TEST(AudioStreamTest, OutputVolumeScalesThePlayout) {
  AudioStreamPair pair{PairOptions()};
  pair.Start();
  pair.Run(200, {{1000, 8000}});
  const double full = Rms(pair.Tail(0.5), 1, 0);
  pair.receive_->SetGain(0.25f);
  // One second at the new gain, of which the last half is measured, so that audio played at the
  // old gain stays out of the result.
  pair.Run(100, {{1000, 8000}});
  EXPECT_NEAR(Rms(pair.Tail(0.5), 1, 0), full * 0.25, full * 0.05);
  pair.receive_->SetGain(50.0f);  // clamped, saturating rather than wrapping
  EXPECT_FLOAT_EQ(pair.receive_->channel()->output_volume_scaling(), 10.0f);
  // At a gain of 10 the tone would peak at 80000, far beyond 16 bits, so the playout has to clip.
  pair.Run(50, {{1000, 8000}});
  for (int16_t s : pair.Tail(0.2)) EXPECT_LE(std::abs(int{s}), 32767);
}

TEST(AudioStreamTest, UnknownPayloadTypesAndGarbageAreDropped) {
  AudioStreamPair pair{PairOptions()};
  pair.Start();
  pair.Run(50, {{1000, 8000}});
  RtpPacketReceived packet(&pair.map_);
  // The decoder map holds payload type 111 alone. The SSRC is the right one, so the packet reaches
  // the stream and is refused for its payload type.
  packet.SetPayloadType(96);
  packet.SetSsrc(kSendSsrc);
  packet.SetSequenceNumber(7);
  uint8_t* payload = packet.AllocatePayload(20);
  for (int i = 0; i < 20; ++i) payload[i] = static_cast<uint8_t>(i * 37);
  // Given to the stream directly, past the link and DeliverRtp, so the counters of the pair do not
  // see it.
  pair.receive_->OnRtpPacket(packet);
  const uint8_t garbage[] = {0x80, 0xc9, 0, 1, 2, 3};
  pair.receive_->DeliverRtcp(garbage, sizeof(garbage));
  pair.send_->DeliverRtcp(garbage, sizeof(garbage));
  // The tone has to come through as before: neither the refused packet nor the broken RTCP may
  // disturb a running stream at either end.
  pair.Run(50, {{1000, 8000}});
  EXPECT_EQ(pair.receive_->channel()->GetStats().packets_refused, 1u);
  EXPECT_NEAR(EstimateFrequency(pair.Tail(0.3), 1, 0), 1000, 60);
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

// Keeps the reported records (module, type, text).
class ReportSink : public rtc::LogSink {
 public:
  // The log keeps a plain pointer to this sink, so the destructor has to take it out again.
  ReportSink() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~ReportSink() override { rtc::LogMessage::RemoveLogToStream(this); }
  // Left empty because records are taken from the overload below, which also brings the module,
  // the type and the report flag.
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool report) override {
    if (report) records.push_back({module_flags, log_type, message});
  }
  // Counts the records of type 4 that contain the text and share at least one bit with the module
  // mask. Each match adds 1, as a true condition converts to that.
  size_t Count(const std::string& text, uint32_t module) const {
    size_t n = 0;
    for (const Record& r : records)
      n += r.text.find(text) != std::string::npos && (r.module & module) && r.type == 4;
    return n;
  }
  struct Record {
    uint32_t module;
    uint32_t type;
    std::string text;
  };
  std::vector<Record> records;
};

// The application's own encoder feeds the send stream: each frame goes out
// with the stream's payload type and timestamps that follow the frames, and
// the far side decodes the tone.
class PreEncodedSource : public ExternalAudioEncodedDataSource, public rtc::RefCountInterface {
 public:
  void AddSink(ExternalAudioEncodedDataSink* sink) override { sink_ = sink; }
  void RemoveSink(ExternalAudioEncodedDataSink* sink) override {
    // A sink that is no longer the current one must not detach its successor.
    if (sink_ == sink) sink_ = nullptr;
  }
  ExternalAudioEncodedDataSink* sink_ = nullptr;
};

// With the microphone still captured (a 300 Hz tone) the pre-encoded frames
// replace it: two encoders' timelines on one SSRC would garble both.
TEST(AudioStreamTest, PreEncodedAudioIsDecodedOnTheFarSide) {
  for (const bool capture : {false, true}) {
    SCOPED_TRACE(capture ? "capture on" : "capture off");
    // Handed to the stream as the application's hook, as the Call does.
    rtc::scoped_refptr<rtc::RefCountedObject<PreEncodedSource>> hook(
        new rtc::RefCountedObject<PreEncodedSource>());
    PairOptions options;
    options.custom_encoded_data = hook;
    AudioStreamPair pair{options};
    pair.capture_ = capture;
    PreEncodedSource& source = *hook;
    // The send stream has to attach itself while it is being built, before Start, since the source
    // has nowhere to push frames without a sink.
    ASSERT_NE(source.sink_, nullptr);
    pair.Start();
    std::unique_ptr<AudioEncoder> encoder = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(
        kPayloadType, SdpAudioFormat("opus", 48000, 2));
    ASSERT_NE(encoder, nullptr);
    // Taken from the encoder, because the format's 2 channels are just Opus's fixed RTP notation;
    // without a stereo parameter it encodes mono.
    const size_t channels = encoder->NumChannels();
    uint32_t timestamp = 0;
    uint32_t pushed = 0;
    std::vector<uint8_t> encoded;
    for (int step = 0; step < 300; ++step) {
      std::vector<int16_t> block(kBlock * channels);
      for (int i = 0; i < kBlock; ++i) {
        for (size_t c = 0; c < channels; ++c)
          block[i * channels + c] = static_cast<int16_t>(
              8000 * std::sin(2 * kPi * 1000.0 * (step * kBlock + i) / kRate));
      }
      encoded.clear();
      const AudioEncoder::EncodedInfo info =
          encoder->Encode(timestamp, block.data(), block.size(), &encoded);
      // The timestamp counts samples per channel, 480 a block whatever the channel count. Blocks
      // that do not complete a packet give zero bytes and push nothing; with 20 ms packets about
      // every second block yields a frame.
      timestamp += kBlock;
      if (info.encoded_bytes > 0) {
        ExternalEncodedAudioFrame frame;
        frame.data = encoded.data();
        frame.size = encoded.size();
        // The encoder's own timestamp goes with the packet, as the local counter has already moved
        // past the block just encoded.
        frame.timestamp = info.encoded_timestamp;
        source.sink_->OnExternalAudioEncodedData(frame);
        ++pushed;
      }
      pair.Step({{300, 8000}});
    }
    // Equal counts show that the captured 300 Hz tone produced no packets of its own, even with
    // capture on.
    EXPECT_EQ(pair.send_->GetStats().packets_sent, pushed);
    const AudioReceiveStream::Stats got = pair.receive_->GetStats();
    EXPECT_GT(got.packets_rcvd, 140u);
    EXPECT_EQ(got.codec_payload_type, kPayloadType);
    const std::vector<int16_t> tail = pair.Tail(1.0);
    EXPECT_NEAR(EstimateFrequency(tail, 1, 0), 1000, 40);
    EXPECT_GT(Rms(tail, 1, 0), 8000 / std::sqrt(2.0) * 0.5);
    // Taking the source away must make the stream remove its sink, or the application would keep a
    // pointer to it.
    pair.send_->channel()->SetExternalAudioEncodedDataSource(nullptr);
    EXPECT_EQ(source.sink_, nullptr);
  }
}

TEST(AudioStreamReportTest, SendFormatAndOutputGainAreReported) {
  // Lives outside the inner block, so it hears the streams from their creation to their
  // destruction and can still be read afterwards.
  ReportSink sink;
  {
    AudioStreamPair pair{PairOptions()};
    pair.Start();  // the sender joins the capture path: one line
    pair.Run(20, {{1000, 8000}});
    EXPECT_EQ(sink.Count("send_rate: 48000, send_channel: 1", rtc::kLogModuleAdm), 1u);
    pair.receive_->SetGain(0.5f);
    pair.receive_->SetGain(0.5f);  // unchanged: not again
    pair.receive_->SetGain(2.0f);
    EXPECT_EQ(sink.Count("outputGain: 0.5", rtc::kLogModuleRemote), 1u);
    EXPECT_EQ(sink.Count("outputGain: 2", rtc::kLogModuleRemote), 1u);
    pair.send_->Stop();  // and leaves it: another line, no senders left
  }
  // With the last sender gone, the audio state reports its starting values of 8000 Hz and one
  // channel. Removing a sender that is no longer listed returns early, so a second removal would
  // not add a line.
  EXPECT_EQ(sink.Count("send_rate: 8000, send_channel: 1", rtc::kLogModuleAdm), 1u);
}

}  // namespace
}  // namespace webrtc
