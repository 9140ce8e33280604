#include "modules/audio_coding/neteq/neteq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "modules/audio_coding/codecs/opus/audio_decoder_opus.h"
#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "modules/audio_coding/neteq/neteq_test_util.h"

namespace webrtc {
namespace {

using neteq_test::PeakFrequency;
using neteq_test::Rms;

constexpr int kRate = 48000;
constexpr size_t kBlock = 480;            // 10 ms
constexpr uint32_t kPacketSamples = 960;  // 20 ms
constexpr double kToneHz = 440;
constexpr double kAmplitude = 8000;

struct SentPacket {
  uint16_t seq = 0;
  uint32_t ts = 0;
  std::vector<uint8_t> payload;
  int64_t send_ms = 0;
};

// An Opus tone (or, with DTX, tone and silence) cut into 20 ms packets,
// with RTP numbers that wrap early on.
class OpusPacketSource {
 public:
  // A voiced, speech-like sound: a pitch gliding between 120 and 180 Hz
  // with its harmonics and a syllable envelope. Opus only sends redundancy
  // for what its voice detector takes for speech.
  static double SpeechLike(size_t sample) {
    const double t = static_cast<double>(sample) / kRate;
    const double phase =
        2 * neteq_test::kPi *
        (150 * t - 30 / (2 * neteq_test::kPi * 1.5) * std::cos(2 * neteq_test::kPi * 1.5 * t));
    double v = 0;
    for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
    return 3000 * (0.6 + 0.4 * std::sin(2 * neteq_test::kPi * 4 * t)) * v;
  }

  explicit OpusPacketSource(bool dtx = false, bool fec = false) {
    AudioEncoderOpusConfig config;
    config.bitrate_bps = 32000;
    config.dtx_enabled = dtx;
    config.fec_enabled = fec;
    encoder_ = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
    if (fec) encoder_->OnReceivedUplinkPacketLossFraction(0.2f);
    speech_like_ = fec;
  }

  // `count` packets; `silent(i)` makes packet i silence.
  std::vector<SentPacket> Make(int count, const std::function<bool(int)>& silent = nullptr) {
    std::vector<SentPacket> out;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
      const bool quiet = silent && silent(i);
      for (int half = 0; half < 2; ++half) {
        std::vector<int16_t> pcm(kBlock);
        for (size_t n = 0; n < kBlock; ++n) {
          const double v = speech_like_
                               ? SpeechLike(sample_)
                               : kAmplitude * std::sin(2 * neteq_test::kPi * kToneHz *
                                                       static_cast<double>(sample_) / kRate);
          pcm[n] = quiet ? 0 : static_cast<int16_t>(std::lround(v));
          ++sample_;
        }
        bytes.clear();
        const AudioEncoder::EncodedInfo info =
            encoder_->Encode(ts_ + half * kBlock, pcm.data(), pcm.size(), &bytes);
        if (half == 0) continue;
        SentPacket p;
        p.ts = info.encoded_timestamp;
        p.payload = bytes;
        p.send_ms = static_cast<int64_t>(ts_ - kFirstTs) / 48;
        // DTX pauses: only the first empty packet of a pause is sent.
        const bool empty = info.encoded_bytes == 0;
        if (!empty || !last_empty_) {
          p.seq = seq_++;
          out.push_back(std::move(p));
        }
        last_empty_ = empty;
      }
      ts_ += kPacketSamples;
    }
    return out;
  }

  static constexpr uint32_t kFirstTs = 0xFFFFFFFFu - 20 * kPacketSamples;

 private:
  std::unique_ptr<AudioEncoderOpusImpl> encoder_;
  uint16_t seq_ = 65500;
  uint32_t ts_ = kFirstTs;
  size_t sample_ = 0;
  bool last_empty_ = false;
  bool speech_like_ = false;
};

// How many times `op` was started: the frames record the operation that
// ran last, which stays while a frame needs none.
int CountRuns(const std::vector<NetEqOperation>& ops, NetEqOperation op) {
  int runs = 0;
  for (size_t i = 0; i < ops.size(); ++i) runs += ops[i] == op && (i == 0 || ops[i - 1] != op);
  return runs;
}

// The Opus decoder without its own concealment, so that NetEq's expansion
// and merging have to do.
class NoPlcDecoder : public AudioDecoder {
 public:
  NoPlcDecoder() : inner_(AudioDecoderOpusImpl::MakeAudioDecoder({1})) {}
  int SampleRateHz() const override { return inner_->SampleRateHz(); }
  size_t Channels() const override { return inner_->Channels(); }
  int Decode(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
             size_t max_decoded_samples, SpeechType* speech_type) override {
    return inner_->Decode(encoded, encoded_len, decoded, max_decoded_samples, speech_type);
  }
  int PacketDuration(const uint8_t* encoded, size_t encoded_len) const override {
    return inner_->PacketDuration(encoded, encoded_len);
  }
  void Reset() override { inner_->Reset(); }

 private:
  std::unique_ptr<AudioDecoderOpusImpl> inner_;
};

std::unique_ptr<NetEq> MakeNetEq(NetEq::Config config = NetEq::Config()) {
  AudioDecoderOpusImpl::Config dc;
  return std::make_unique<NetEq>(config, AudioDecoderOpusImpl::MakeAudioDecoder(dc));
}

// Drives one NetEq on an argument clock: packets arrive at their send time
// plus a delay, audio is pulled every 10 ms.
class Simulation {
 public:
  explicit Simulation(NetEq* neteq) : neteq_(neteq) {}

  // Schedules packets; a negative delay drops the packet.
  void Schedule(const std::vector<SentPacket>& packets, const std::function<int(int)>& delay_ms) {
    for (size_t i = 0; i < packets.size(); ++i) {
      const int d = delay_ms(static_cast<int>(i));
      if (d < 0) continue;
      pending_.push_back({packets[i], kStartMs + packets[i].send_ms + d});
    }
    std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
      return a.arrival_ms < b.arrival_ms;
    });
  }

  // Runs until `until_ms` after the start.
  void RunUntil(int64_t until_ms) {
    AudioFrame frame;
    for (; now_ < kStartMs + until_ms; ++now_) {
      while (next_ < pending_.size() && pending_[next_].arrival_ms <= now_) {
        const SentPacket& p = pending_[next_].packet;
        results_.push_back(
            neteq_->InsertPacket(p.seq, p.ts, p.payload.data(), p.payload.size(), now_));
        ++next_;
      }
      if ((now_ - kStartMs) % 10 != 0) continue;
      ASSERT_TRUE(neteq_->GetAudio(now_, &frame));
      ASSERT_EQ(kBlock, frame.samples_per_channel());
      out_.insert(out_.end(), frame.data(), frame.data() + kBlock);
      muted_.push_back(frame.muted());
      types_.push_back(frame.speech_type_);
      timestamps_.push_back(frame.timestamp_);
      ops_.push_back(neteq_->last_operation());
      if (auto seq = neteq_->last_decoded_sequence_number()) decoded_seqs_.push_back(*seq);
    }
  }

  // Sample index of the output at `ms` after the start.
  static size_t At(int64_t ms) { return static_cast<size_t>(ms / 10) * kBlock; }
  size_t FramesMuted(int64_t from_ms, int64_t to_ms) const {
    return static_cast<size_t>(
        std::count(muted_.begin() + from_ms / 10, muted_.begin() + to_ms / 10, true));
  }
  size_t FramesOfType(AudioFrame::SpeechType type, int64_t from_ms, int64_t to_ms) const {
    return static_cast<size_t>(
        std::count(types_.begin() + from_ms / 10, types_.begin() + to_ms / 10, type));
  }

  const std::vector<int16_t>& out() const { return out_; }
  const std::vector<uint32_t>& timestamps() const { return timestamps_; }
  const std::vector<NetEq::InsertResult>& results() const { return results_; }
  const std::vector<NetEqOperation>& ops() const { return ops_; }
  // The newest decoded packet after each frame.
  const std::vector<uint16_t>& decoded_seqs() const { return decoded_seqs_; }

  static constexpr int64_t kStartMs = 50000;

 private:
  struct Pending {
    SentPacket packet;
    int64_t arrival_ms;
  };
  NetEq* const neteq_;
  std::vector<Pending> pending_;
  size_t next_ = 0;
  int64_t now_ = kStartMs;
  std::vector<int16_t> out_;
  std::vector<bool> muted_;
  std::vector<AudioFrame::SpeechType> types_;
  std::vector<uint32_t> timestamps_;
  std::vector<NetEq::InsertResult> results_;
  std::vector<NetEqOperation> ops_;
  std::vector<uint16_t> decoded_seqs_;
};

// The longest run of near-silent samples in [begin, end).
size_t LongestQuietRun(const std::vector<int16_t>& s, size_t begin, size_t end) {
  size_t best = 0, run = 0;
  for (size_t i = begin; i < end; ++i) {
    run = std::abs(s[i]) < 200 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

void ExpectTone(const std::vector<int16_t>& out, size_t begin, size_t end, const char* what) {
  EXPECT_NEAR(kToneHz, PeakFrequency(out, begin, end, kRate), 15.0) << what;
  const double ratio = Rms(out, begin, end) / (kAmplitude / std::sqrt(2.0));
  EXPECT_GT(ratio, 0.5) << what;
  EXPECT_LT(ratio, 1.5) << what;
}

TEST(NetEqTest, SteadyArrivalPlaysNormallyAtAStableDelay) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  sim.Schedule(source.Make(300), [](int) { return 30; });
  sim.RunUntil(1000);
  const int target = neteq->TargetDelayMs();
  neteq->GetNetworkStatistics();
  const NetEqLifetimeStatistics before = neteq->GetLifetimeStatistics();
  for (int64_t t = 1100; t <= 5500; t += 100) {
    sim.RunUntil(t);
    EXPECT_EQ(target, neteq->TargetDelayMs()) << t;
    EXPECT_GE(neteq->CurrentDelayMs(), 10) << t;
    EXPECT_LE(neteq->CurrentDelayMs(), 60) << t;
  }
  EXPECT_EQ(30, target);
  const NetEqNetworkStatistics s = neteq->GetNetworkStatistics();
  EXPECT_EQ(0, s.expand_rate);
  EXPECT_EQ(0, s.accelerate_rate);
  EXPECT_EQ(0, s.preemptive_rate);
  EXPECT_EQ(30, s.preferred_buffer_size_ms);
  const NetEqLifetimeStatistics& after = neteq->GetLifetimeStatistics();
  EXPECT_EQ(before.concealed_samples, after.concealed_samples);
  EXPECT_EQ(before.concealment_events, after.concealment_events);
  EXPECT_EQ(0u, after.late_packets_discarded);
  EXPECT_GT(after.jitter_buffer_emitted_count, 0u);
  const double mean_delay =
      static_cast<double>(after.jitter_buffer_delay_ms) / after.jitter_buffer_emitted_count;
  EXPECT_GT(mean_delay, 5);
  EXPECT_LT(mean_delay, 60);
  EXPECT_EQ(0u, sim.FramesMuted(1000, 5500));
  EXPECT_EQ(sim.FramesOfType(AudioFrame::kNormalSpeech, 1000, 5500), 450u);
  ExpectTone(sim.out(), Simulation::At(1000), Simulation::At(5500), "steady");
  // Timestamps advance by one block per frame, through the wrap.
  for (size_t i = 101; i < 550; ++i) {
    EXPECT_EQ(static_cast<uint32_t>(sim.timestamps()[i - 1] + kBlock), sim.timestamps()[i]) << i;
  }
}

TEST(NetEqTest, JitterRaisesTheTargetDelay) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> jitter(0, 120);
  sim.Schedule(source.Make(400), [&](int i) { return i < 100 ? 30 : 30 + jitter(rng); });
  sim.RunUntil(2000);
  const int calm = neteq->TargetDelayMs();
  sim.RunUntil(6000);
  const int jittery = neteq->TargetDelayMs();
  EXPECT_GE(jittery, calm + 60);
  // The buffer followed the target: little concealment once adapted.
  neteq->GetNetworkStatistics();
  sim.RunUntil(8000);
  const NetEqNetworkStatistics s = neteq->GetNetworkStatistics();
  EXPECT_LT(s.expand_rate, 16384 / 10);
  EXPECT_GE(neteq->FilteredCurrentDelayMs(), calm);
  EXPECT_GT(neteq->GetLifetimeStatistics().inserted_samples_for_deceleration, 0u);
  EXPECT_EQ(0u, sim.FramesMuted(500, 8000));
}

TEST(NetEqTest, LostPacketIsConcealedWithoutAGap) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  sim.Schedule(source.Make(150), [](int i) { return i == 100 ? -1 : 30; });
  sim.RunUntil(1800);
  const NetEqLifetimeStatistics before = neteq->GetLifetimeStatistics();
  sim.RunUntil(2500);
  const NetEqLifetimeStatistics& after = neteq->GetLifetimeStatistics();
  EXPECT_EQ(before.concealment_events + 1, after.concealment_events);
  EXPECT_GE(after.concealed_samples - before.concealed_samples, kPacketSamples);
  EXPECT_LE(after.concealed_samples - before.concealed_samples, 2 * kPacketSamples);
  EXPECT_GE(sim.FramesOfType(AudioFrame::kCodecPLC, 1800, 2500), 2u);
  EXPECT_EQ(0u, sim.FramesMuted(1000, 2500));
  EXPECT_LT(LongestQuietRun(sim.out(), Simulation::At(1800), Simulation::At(2500)), 100u);
  ExpectTone(sim.out(), Simulation::At(1800), Simulation::At(2500), "around the loss");
  EXPECT_EQ(0u, after.late_packets_discarded);
}

TEST(NetEqTest, DecoderWithoutConcealmentIsExpandedAndMerged) {
  auto neteq = std::make_unique<NetEq>(NetEq::Config(), std::make_unique<NoPlcDecoder>());
  OpusPacketSource source;
  Simulation sim(neteq.get());
  sim.Schedule(source.Make(150), [](int i) { return i == 100 || i == 101 ? -1 : 30; });
  sim.RunUntil(2800);
  const NetEqLifetimeStatistics& stats = neteq->GetLifetimeStatistics();
  EXPECT_EQ(1u, stats.concealment_events);
  EXPECT_GE(stats.concealed_samples, 2 * kPacketSamples);
  EXPECT_GE(sim.FramesOfType(AudioFrame::kPLC, 1800, 2500), 4u);
  EXPECT_EQ(0u, sim.FramesOfType(AudioFrame::kCodecPLC, 0, 2800));
  EXPECT_EQ(1, CountRuns(sim.ops(), NetEqOperation::kMerge));
  EXPECT_LT(LongestQuietRun(sim.out(), Simulation::At(1800), Simulation::At(2500)), 100u);
  ExpectTone(sim.out(), Simulation::At(1800), Simulation::At(2500), "own expansion");
}

// After a loss the decoder cannot conceal, the first packet back is faded
// in over 5 ms from the expansion's continuation: sample n of the fade is
// continuation * (1 - w) + decoded * w, w = (n + 1) / 241, and the rest of
// the packet plays as decoded. The continuation is what a second NetEq
// that never gets the packets back plays at the same place; the decoded
// audio is the packet through a decoder that saw the same packets.
TEST(NetEqTest, MergeCrossFadesFromTheExpansionIntoTheDecodedPacket) {
  constexpr int kLost = 100;
  constexpr int kBack = 102;
  constexpr size_t kFade = kRate * 5 / 1000;
  OpusPacketSource source;
  const std::vector<SentPacket> packets = source.Make(150);

  auto merged_neteq = std::make_unique<NetEq>(NetEq::Config(), std::make_unique<NoPlcDecoder>());
  Simulation merged(merged_neteq.get());
  merged.Schedule(packets, [](int i) { return i == kLost || i == kLost + 1 ? -1 : 30; });
  merged.RunUntil(2500);
  auto expanded_neteq = std::make_unique<NetEq>(NetEq::Config(), std::make_unique<NoPlcDecoder>());
  Simulation expanded(expanded_neteq.get());
  expanded.Schedule(packets, [](int i) { return i >= kLost ? -1 : 30; });
  expanded.RunUntil(2500);
  ASSERT_EQ(1, CountRuns(merged.ops(), NetEqOperation::kMerge));

  NoPlcDecoder decoder;
  std::vector<int16_t> decoded(kPacketSamples);
  AudioDecoder::SpeechType type;
  for (int i = 0; i <= kBack; ++i) {
    if (i == kLost || i == kLost + 1) continue;
    ASSERT_EQ(static_cast<int>(kPacketSamples),
              decoder.Decode(packets[i].payload.data(), packets[i].payload.size(), decoded.data(),
                             decoded.size(), &type))
        << i;
  }

  // Where the packet plays: the only place its unfaded part matches.
  const std::vector<int16_t>& out = merged.out();
  size_t start = 0;
  int matches = 0;
  for (size_t s = Simulation::At(1800); s + kPacketSamples <= out.size(); ++s) {
    if (std::equal(decoded.begin() + kFade, decoded.end(), out.begin() + s + kFade)) {
      start = s;
      ++matches;
    }
  }
  ASSERT_EQ(1, matches);
  ASSERT_TRUE(std::equal(out.begin(), out.begin() + start, expanded.out().begin()))
      << "the two differ before the packet came back";
  const std::vector<int16_t>& continuation = expanded.out();
  double faded_energy = 0;
  for (size_t n = 0; n < kFade; ++n) {
    const double w = static_cast<double>(n + 1) / (kFade + 1);
    const long expected = std::lround(continuation[start + n] * (1 - w) + decoded[n] * w);
    EXPECT_NEAR(expected, out[start + n], 1) << "sample " << n << " of the fade";
    faded_energy += std::abs(continuation[start + n] - decoded[n]);
  }
  // The two sides differ enough for the weights to show.
  EXPECT_GT(faded_energy / kFade, 500.0);
}

TEST(NetEqTest, InBandFecRebuildsALostPacket) {
  OpusPacketSource source(/*dtx=*/false, /*fec=*/true);
  const std::vector<SentPacket> packets = source.Make(150);
  auto probe = AudioDecoderOpusImpl::MakeAudioDecoder({1});
  size_t lost = 100;
  while (lost + 2 < packets.size() &&
         !probe->PacketHasFec(packets[lost + 1].payload.data(), packets[lost + 1].payload.size())) {
    ++lost;
  }
  ASSERT_LT(lost + 2, packets.size()) << "the encoder sent no redundancy";
  auto neteq = MakeNetEq();
  Simulation sim(neteq.get());
  sim.Schedule(packets, [&](int i) { return static_cast<size_t>(i) == lost ? -1 : 30; });
  sim.RunUntil(2900);
  const NetEqLifetimeStatistics& stats = neteq->GetLifetimeStatistics();
  EXPECT_GT(stats.fec_packets_received, 0u);
  EXPECT_EQ(kPacketSamples, stats.fec_samples_decoded);
  EXPECT_EQ(0u, stats.concealment_events);
  EXPECT_EQ(1, CountRuns(sim.ops(), NetEqOperation::kRedundant));
  EXPECT_EQ(0u, sim.FramesMuted(500, 2900));
}

TEST(NetEqTest, StereoTonesStayInTheirChannels) {
  AudioEncoderOpusConfig config;
  config.num_channels = 2;
  config.bitrate_bps = 64000;
  auto encoder = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
  ASSERT_TRUE(encoder);
  NetEq neteq(NetEq::Config(), AudioDecoderOpusImpl::MakeAudioDecoder({2}));
  ASSERT_EQ(2u, neteq.channels());
  std::vector<int16_t> left, right;
  AudioFrame frame;
  uint32_t ts = 1000;
  size_t sample = 0;
  uint16_t seq = 0;
  std::vector<uint8_t> bytes;
  for (int64_t now = 0; now < 2000; now += 10) {
    std::vector<int16_t> pcm(2 * kBlock);
    for (size_t n = 0; n < kBlock; ++n, ++sample) {
      const double t = static_cast<double>(sample) / kRate;
      pcm[2 * n] =
          static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * neteq_test::kPi * 300 * t)));
      pcm[2 * n + 1] =
          static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * neteq_test::kPi * 700 * t)));
    }
    bytes.clear();
    const AudioEncoder::EncodedInfo info = encoder->Encode(ts, pcm.data(), pcm.size(), &bytes);
    ts += kBlock;
    // Lose one packet on the way.
    if (info.encoded_bytes > 0 && seq++ != 40) {
      neteq.InsertPacket(seq, info.encoded_timestamp, bytes.data(), bytes.size(), now);
    }
    ASSERT_TRUE(neteq.GetAudio(now, &frame));
    ASSERT_EQ(2u, frame.num_channels());
    for (size_t n = 0; n < kBlock; ++n) {
      left.push_back(frame.data()[2 * n]);
      right.push_back(frame.data()[2 * n + 1]);
    }
  }
  EXPECT_EQ(1u, neteq.GetLifetimeStatistics().concealment_events);
  EXPECT_NEAR(300, PeakFrequency(left, kRate / 2, left.size(), kRate), 15.0);
  EXPECT_NEAR(700, PeakFrequency(right, kRate / 2, right.size(), kRate), 15.0);
}

TEST(NetEqTest, LatePacketIsDroppedNotPlayedOutOfOrder) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  sim.Schedule(source.Make(150), [](int i) { return i == 100 ? 400 : 30; });
  sim.RunUntil(3000);
  EXPECT_EQ(1u, neteq->GetLifetimeStatistics().late_packets_discarded);
  EXPECT_EQ(1,
            std::count(sim.results().begin(), sim.results().end(), NetEq::InsertResult::kTooLate));
  EXPECT_EQ(1u, neteq->GetLifetimeStatistics().concealment_events);
  // Decoding never goes back in the stream, also across the wrap.
  const std::vector<uint16_t>& seqs = sim.decoded_seqs();
  ASSERT_GT(seqs.size(), 100u);
  for (size_t i = 1; i < seqs.size(); ++i) {
    const uint16_t step = static_cast<uint16_t>(seqs[i] - seqs[i - 1]);
    EXPECT_LE(step, 2) << i;
  }
  EXPECT_EQ(0, std::count(seqs.begin(), seqs.end(), static_cast<uint16_t>(65500 + 100)));
}

TEST(NetEqTest, BurstAfterAPathChangeIsAccelerated) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  // 200 ms of queueing that suddenly goes: ten packets arrive at once.
  sim.Schedule(source.Make(400), [](int i) { return i < 150 ? 230 : 30; });
  sim.RunUntil(3300);
  EXPECT_GE(neteq->CurrentDelayMs(), 150);
  const NetEqLifetimeStatistics before = neteq->GetLifetimeStatistics();
  neteq->GetNetworkStatistics();
  sim.RunUntil(7500);
  const NetEqLifetimeStatistics& after = neteq->GetLifetimeStatistics();
  EXPECT_GT(after.removed_samples_for_acceleration,
            before.removed_samples_for_acceleration + static_cast<uint64_t>(kRate / 10));
  EXPECT_GT(neteq->GetNetworkStatistics().accelerate_rate, 0);
  EXPECT_LE(neteq->CurrentDelayMs(), 70);
  EXPECT_EQ(before.concealment_events, after.concealment_events);
  EXPECT_GT(CountRuns(sim.ops(), NetEqOperation::kAccelerate), 0);
  ExpectTone(sim.out(), Simulation::At(3300), Simulation::At(7500), "accelerated");
}

TEST(NetEqTest, StarvationIsExpandedAndPlayoutRecovers) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  // The network stalls for 200 ms; what it held then comes at once.
  sim.Schedule(source.Make(300), [](int i) {
    const int send = i * 20;
    return (send >= 2000 && send < 2200) ? 2230 - send : 30;
  });
  sim.RunUntil(1900);
  neteq->GetNetworkStatistics();
  const NetEqLifetimeStatistics before = neteq->GetLifetimeStatistics();
  sim.RunUntil(2500);
  const NetEqLifetimeStatistics& after = neteq->GetLifetimeStatistics();
  EXPECT_GE(after.concealed_samples - before.concealed_samples, static_cast<uint64_t>(kRate / 10));
  EXPECT_EQ(before.concealment_events + 1, after.concealment_events);
  // Concealment held the stream's time, so the stalled packets still play.
  EXPECT_EQ(0u, after.late_packets_discarded);
  const NetEqNetworkStatistics s = neteq->GetNetworkStatistics();
  EXPECT_GT(s.expand_rate, 16384 / 10);
  EXPECT_GT(s.speech_expand_rate, 0);
  EXPECT_GE(sim.FramesOfType(AudioFrame::kCodecPLC, 1900, 2500), 10u);
  EXPECT_EQ(0u, sim.FramesMuted(1000, 2500));
  sim.RunUntil(5500);
  ExpectTone(sim.out(), Simulation::At(3000), Simulation::At(5500), "recovered");
  EXPECT_EQ(sim.FramesOfType(AudioFrame::kNormalSpeech, 4000, 5500), 150u);
  // The delay the stall added is taken out again.
  EXPECT_GT(neteq->GetLifetimeStatistics().removed_samples_for_acceleration, 0u);
}

TEST(NetEqTest, RaisedMinimumDelayIsReachedByPreemptiveExpand) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  sim.Schedule(source.Make(250), [](int) { return 30; });
  sim.RunUntil(1000);
  ASSERT_TRUE(neteq->SetMinimumDelay(150));
  EXPECT_EQ(150, neteq->TargetDelayMs());
  sim.RunUntil(4500);
  EXPECT_GT(neteq->GetLifetimeStatistics().inserted_samples_for_deceleration,
            static_cast<uint64_t>(kRate / 10));
  EXPECT_GE(neteq->CurrentDelayMs(), 120);
  EXPECT_EQ(0u, neteq->GetLifetimeStatistics().concealment_events);
  ExpectTone(sim.out(), Simulation::At(1000), Simulation::At(4500), "decelerated");
}

TEST(NetEqTest, NackListNamesTheMissingPacketUntilItPlays) {
  auto neteq = MakeNetEq();
  ASSERT_TRUE(neteq->EnableNack(100));
  // Time for a retransmission to come.
  ASSERT_TRUE(neteq->SetMinimumDelay(100));
  OpusPacketSource source;
  const std::vector<SentPacket> packets = source.Make(100);
  Simulation sim(neteq.get());
  // The loss lands on the sequence-number wrap.
  size_t lost = 0;
  while (packets[lost].seq != 0) ++lost;
  sim.Schedule(packets, [&](int i) { return static_cast<size_t>(i) == lost ? -1 : 30; });
  const int64_t arrival_after = packets[lost + 1].send_ms + 30;
  sim.RunUntil(arrival_after + 1);
  EXPECT_EQ(std::vector<uint16_t>{0}, neteq->GetNackList(0));
  // A round trip longer than the time left before play-out asks for nothing.
  EXPECT_TRUE(neteq->GetNackList(500).empty());
  sim.RunUntil(arrival_after + 200);
  EXPECT_TRUE(neteq->GetNackList(0).empty());
  neteq->DisableNack();
  EXPECT_TRUE(neteq->GetNackList(0).empty());
  EXPECT_FALSE(neteq->EnableNack(0));
}

TEST(NetEqTest, DtxPauseIsComfortNoiseNotConcealment) {
  auto neteq = MakeNetEq();
  OpusPacketSource source(/*dtx=*/true);
  Simulation sim(neteq.get());
  // 1 s tone, 2 s silence, 1 s tone.
  const std::vector<SentPacket> packets =
      source.Make(200, [](int i) { return i >= 50 && i < 150; });
  ASSERT_LT(packets.size(), 190u);  // DTX sent less
  sim.Schedule(packets, [](int) { return 30; });
  sim.RunUntil(4000);
  const NetEqLifetimeStatistics& stats = neteq->GetLifetimeStatistics();
  EXPECT_EQ(0u, stats.concealment_events);
  EXPECT_GT(neteq->GetDecodingCallStats().decoded_cng, 50);
  EXPECT_GE(sim.FramesOfType(AudioFrame::kCNG, 1500, 3000), 100u);
  EXPECT_LT(Rms(sim.out(), Simulation::At(1500), Simulation::At(2900)), 300);
  ExpectTone(sim.out(), Simulation::At(3300), Simulation::At(4000), "after the pause");
}

TEST(NetEqTest, SenderWhoseTimestampsJumpBackIsFollowed) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  std::vector<SentPacket> packets = source.Make(250);
  // Half-way the sender restarts with timestamps 10 s back.
  for (size_t i = 100; i < packets.size(); ++i) packets[i].ts -= 10 * kRate;
  Simulation sim(neteq.get());
  sim.Schedule(packets, [](int) { return 30; });
  sim.RunUntil(5000);
  EXPECT_EQ(
      1, std::count(sim.results().begin(), sim.results().end(), NetEq::InsertResult::kRestarted));
  EXPECT_LE(neteq->GetLifetimeStatistics().late_packets_discarded, 9u);
  EXPECT_LE(neteq->TargetDelayMs(), 60);
  ExpectTone(sim.out(), Simulation::At(3500), Simulation::At(4900), "after the jump");
}

TEST(NetEqTest, BadInputIsRefusedAndLosesNothing) {
  auto neteq = MakeNetEq();
  OpusPacketSource source;
  Simulation sim(neteq.get());
  sim.Schedule(source.Make(100), [](int) { return 30; });
  sim.RunUntil(1000);
  // A TOC byte announcing more frames than the packet has.
  const uint8_t garbage[] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(NetEq::InsertResult::kInvalid, neteq->InsertPacket(1, 2, garbage, sizeof(garbage), 0));
  EXPECT_EQ(NetEq::InsertResult::kInvalid, neteq->InsertPacket(1, 2, nullptr, 5, 0));
  EXPECT_FALSE(neteq->GetAudio(0, nullptr));
  EXPECT_EQ(2u, neteq->GetLifetimeStatistics().invalid_packets_discarded);
  sim.RunUntil(2000);
  EXPECT_EQ(0u, neteq->GetLifetimeStatistics().concealment_events);
  ExpectTone(sim.out(), Simulation::At(1000), Simulation::At(1950), "after bad input");
}

TEST(NetEqTest, RandomPacketsNeverBreakPlayout) {
  auto neteq = MakeNetEq();
  ASSERT_TRUE(neteq->EnableNack(50));
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> len(0, 300);
  std::uniform_int_distribution<uint32_t> any;
  AudioFrame frame;
  int64_t now = 0;
  uint16_t seq = 0;
  uint32_t ts = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> payload(static_cast<size_t>(len(rng)));
    for (auto& b : payload) b = static_cast<uint8_t>(byte(rng));
    // Mostly a plausible stream, sometimes anything at all.
    if (any(rng) % 8 == 0) {
      seq = static_cast<uint16_t>(any(rng));
      ts = any(rng);
    } else {
      seq = static_cast<uint16_t>(seq + 1);
      ts += kPacketSamples;
    }
    neteq->InsertPacket(seq, ts, payload.data(), payload.size(), now);
    if (i % 2 == 0) {
      now += 10;
      ASSERT_TRUE(neteq->GetAudio(now, &frame));
      ASSERT_EQ(kBlock, frame.samples_per_channel());
      neteq->GetNackList(any(rng) % 200);
    }
  }
  const NetEqNetworkStatistics s = neteq->GetNetworkStatistics();
  EXPECT_LE(s.expand_rate, 16384);
  EXPECT_LE(s.accelerate_rate, 16384);
}

TEST(NetEqTest, DuplicatesAndAFullBufferAreCounted) {
  NetEq::Config config;
  config.max_packets_in_buffer = 20;
  auto neteq = MakeNetEq(config);
  OpusPacketSource source;
  const std::vector<SentPacket> packets = source.Make(30);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(i == 0 ? NetEq::InsertResult::kOk : NetEq::InsertResult::kDuplicate,
              neteq->InsertPacket(packets[0].seq, packets[0].ts, packets[0].payload.data(),
                                  packets[0].payload.size(), 0));
  }
  for (size_t i = 1; i < 20; ++i) {
    EXPECT_EQ(NetEq::InsertResult::kOk,
              neteq->InsertPacket(packets[i].seq, packets[i].ts, packets[i].payload.data(),
                                  packets[i].payload.size(), 0));
  }
  EXPECT_EQ(NetEq::InsertResult::kFlushed,
            neteq->InsertPacket(packets[20].seq, packets[20].ts, packets[20].payload.data(),
                                packets[20].payload.size(), 0));
  EXPECT_EQ(1u, neteq->GetLifetimeStatistics().duplicate_packets_discarded);
  EXPECT_EQ(1u, neteq->GetLifetimeStatistics().buffer_flushes);
  EXPECT_EQ(20, neteq->CurrentDelayMs());
}

}  // namespace
}  // namespace webrtc
