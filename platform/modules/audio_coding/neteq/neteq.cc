#include "modules/audio_coding/neteq/neteq.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modules/audio_coding/neteq/rtp_sequence.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Opus sends packets this short as DTX pause markers.
constexpr size_t kMaxDtxPayloadBytes = 2;
// History kept behind the play-out point for concealment and merging.
constexpr int kHistoryMs = 60;
// Per 10 ms output: how many operations may run before giving up (each
// normally adds at least 10 ms; a run of undecodable packets adds none).
constexpr int kMaxOperationsPerBlock = 16;
// Smoothing of the buffer level, per 10 ms.
constexpr double kLevelSmoothing = 0.9;
// Concealment quieter than this mean square counts as silent.
constexpr double kSilentEnergy = 30.0 * 30.0;
// Longest packet the decoder may produce: 120 ms at 48 kHz.
constexpr size_t kMaxPacketSamplesPerChannel = 5760;
// After this many late packets in a row the stream is taken to have
// restarted.
constexpr int kMaxConsecutiveLate = 10;
// Merge cross-fades over this much of the new packet.
constexpr int kMergeMs = 5;

bool IsPowerOfTwo(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

double MeanSquare(const int16_t* x, size_t n) {
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum / static_cast<double>(n);
}

}  // namespace

NetEq::NetEq(const Config& config, std::unique_ptr<AudioDecoder> decoder)
    : config_(config),
      decoder_(std::move(decoder)),
      sample_rate_hz_(decoder_ ? decoder_->SampleRateHz() : 48000),
      channels_(decoder_ ? std::max<size_t>(1, decoder_->Channels()) : 1),
      block_samples_(static_cast<size_t>(sample_rate_hz_ / 100)),
      packet_buffer_(std::max(kMinPacketsInBuffer, config.max_packets_in_buffer)),
      delay_manager_(
          [&config] {
            DelayManager::Config c;
            c.start_target_ms = config.start_target_ms;
            return c;
          }(),
          sample_rate_hz_),
      time_stretch_(sample_rate_hz_, channels_),
      expand_(sample_rate_hz_, channels_) {
  RTC_CHECK(decoder_);
  delay_manager_.SetMaximumDelay(config.max_delay_ms);
  delay_manager_.SetMinimumDelay(config.min_delay_ms);
}

NetEq::~NetEq() = default;

NetEq::InsertResult NetEq::InsertPacket(uint16_t sequence_number, uint32_t timestamp,
                                        const uint8_t* payload, size_t payload_len,
                                        int64_t arrival_time_ms) {
  if (!payload && payload_len > 0) {
    ++lifetime_.invalid_packets_discarded;
    return InsertResult::kInvalid;
  }
  // An empty payload marks a DTX pause of one packet.
  const int duration = payload_len == 0 ? delay_manager_.PacketDurationMs() * sample_rate_hz_ / 1000
                                        : decoder_->PacketDuration(payload, payload_len);
  if (duration <= 0) {
    ++lifetime_.invalid_packets_discarded;
    // Peers choose how often this happens: log the 1st, 2nd, 4th, 8th...
    if (IsPowerOfTwo(lifetime_.invalid_packets_discarded)) {
      RTC_LOG(LS_WARNING) << "NetEq: dropping undecodable packet, seq " << sequence_number
                          << " (" << lifetime_.invalid_packets_discarded << " so far)";
    }
    return InsertResult::kInvalid;
  }
  bool late = playing_ && IsNewerTimestamp(end_timestamp_, timestamp);
  bool restarted = false;
  if (late && ++consecutive_late_ >= kMaxConsecutiveLate) {
    // Concealment holds the stream's time, so a run of late packets means
    // the sender's timestamps went back (a restarted sender); dropping them
    // all would silence the stream for good.
    RTC_LOG(LS_WARNING) << "NetEq: timestamps went back, restarting play-out";
    FlushBuffers();
    delay_manager_.Reset();
    restarted = true;
    late = false;
  }
  if (!late) consecutive_late_ = 0;
  if (nack_) nack_->UpdateLastReceivedPacket(sequence_number, timestamp);
  // Late packets are the ones the delay statistics most need to see.
  delay_manager_.Update(sequence_number, timestamp, arrival_time_ms);
  if (late) {
    ++lifetime_.late_packets_discarded;
    return InsertResult::kTooLate;
  }
  if (payload_len > 0 && decoder_->PacketHasFec(payload, payload_len)) {
    ++lifetime_.fec_packets_received;
  }

  AudioPacket packet;
  packet.sequence_number = sequence_number;
  packet.timestamp = timestamp;
  if (payload_len > 0) packet.payload.assign(payload, payload + payload_len);
  packet.duration_samples = static_cast<size_t>(duration);
  packet.arrival_time_ms = arrival_time_ms;
  switch (packet_buffer_.Insert(std::move(packet))) {
    case AudioPacketBuffer::InsertResult::kOk:
      return restarted ? InsertResult::kRestarted : InsertResult::kOk;
    case AudioPacketBuffer::InsertResult::kDuplicate:
      ++lifetime_.duplicate_packets_discarded;
      return InsertResult::kDuplicate;
    case AudioPacketBuffer::InsertResult::kFlushed:
      RTC_LOG(LS_WARNING) << "NetEq: packet buffer full, flushed";
      ++lifetime_.buffer_flushes;
      // What was queued belongs to a past the new packet does not follow.
      sync_.resize(next_index_ * channels_);
      playing_ = false;
      expand_.Reset();
      return InsertResult::kFlushed;
  }
  return InsertResult::kOk;
}

size_t NetEq::FutureSamples() const { return sync_.size() / channels_ - next_index_; }

int NetEq::LevelMs() const {
  const size_t samples = FutureSamples() + packet_buffer_.NumSamples();
  return static_cast<int>(samples * 1000 / static_cast<size_t>(sample_rate_hz_));
}

int NetEq::TargetDelayMs() const {
  // Never aim beyond three quarters of what the buffer can hold.
  const int capacity_ms =
      static_cast<int>(packet_buffer_.max_packets()) * delay_manager_.PacketDurationMs() * 3 / 4;
  return std::min(delay_manager_.TargetLevelMs(), capacity_ms);
}

int NetEq::CurrentDelayMs() const { return LevelMs(); }

int NetEq::FilteredCurrentDelayMs() const { return static_cast<int>(filtered_level_ms_); }

bool NetEq::SetMinimumDelay(int delay_ms) { return delay_manager_.SetMinimumDelay(delay_ms); }

bool NetEq::SetMaximumDelay(int delay_ms) { return delay_manager_.SetMaximumDelay(delay_ms); }

bool NetEq::EnableNack(size_t max_nack_list_size) {
  auto tracker = std::make_unique<NackTracker>(sample_rate_hz_);
  if (!tracker->SetMaxNackListSize(max_nack_list_size)) return false;
  if (nack_) {
    nack_->SetMaxNackListSize(max_nack_list_size);
  } else {
    nack_ = std::move(tracker);
  }
  return true;
}

void NetEq::DisableNack() { nack_.reset(); }

std::vector<uint16_t> NetEq::GetNackList(int64_t round_trip_time_ms) const {
  if (!nack_) return {};
  return nack_->GetNackList(round_trip_time_ms);
}

std::optional<uint32_t> NetEq::GetPlayoutTimestamp() const { return playout_timestamp_; }

void NetEq::FlushBuffers() {
  packet_buffer_.Flush();
  sync_.clear();
  next_index_ = 0;
  playing_ = false;
  in_dtx_ = false;
  expand_.Reset();
  last_operation_ = NetEqOperation::kNormal;
  if (nack_) nack_->Reset();
}

bool NetEq::GetAudio(int64_t now_ms, AudioFrame* frame) {
  if (!frame) return false;
  ++calls_.calls_to_neteq;
  if (playing_) lifetime_.late_packets_discarded += packet_buffer_.DiscardOlderThan(end_timestamp_);

  const int level_ms = LevelMs();
  if (!playing_) {
    const AudioPacket* next = packet_buffer_.PeekNext();
    if (!next || level_ms < TargetDelayMs()) {
      ++calls_.calls_to_silence_generator;
      ++calls_.decoded_muted_output;
      frame->UpdateFrame(0, nullptr, block_samples_, sample_rate_hz_, AudioFrame::kNormalSpeech,
                         AudioFrame::kVadPassive, channels_);
      return true;
    }
    playing_ = true;
    end_timestamp_ = next->timestamp;
    output_timestamp_ = next->timestamp;
    concealed_in_run_ = 0;
    filtered_level_ms_ = level_ms;
    last_operation_ = NetEqOperation::kNormal;
  } else {
    filtered_level_ms_ = kLevelSmoothing * filtered_level_ms_ + (1 - kLevelSmoothing) * level_ms;
  }

  block_concealed_ = false;
  block_cng_ = false;
  for (int i = 0; i < kMaxOperationsPerBlock && FutureSamples() < block_samples_; ++i) {
    DecisionLogic::Input in;
    const AudioPacket* next = packet_buffer_.PeekNext();
    in.has_packet = next != nullptr;
    if (next) {
      in.gap_samples = TimestampDiff(next->timestamp, end_timestamp_);
      in.next_duration_samples = next->duration_samples;
      in.next_has_fec = !next->payload.empty() &&
                        decoder_->PacketHasFec(next->payload.data(), next->payload.size());
    }
    in.level_ms = LevelMs();
    in.filtered_level_ms = static_cast<int>(filtered_level_ms_);
    in.target_ms = TargetDelayMs();
    in.sample_rate_hz = sample_rate_hz_;
    in.last_operation = last_operation_;
    in.concealed_samples = concealed_in_run_;
    in.in_dtx = in_dtx_;
    in.fast_accelerate = config_.enable_fast_accelerate;
    Run(DecisionLogic::Decide(in), now_ms);
  }
  if (FutureSamples() < block_samples_) {
    // Only a run of undecodable packets gets here; pad with silence.
    sync_.resize(sync_.size() + (block_samples_ - FutureSamples()) * channels_, 0);
  }

  const int16_t* out = sync_.data() + next_index_ * channels_;
  AudioFrame::SpeechType type = AudioFrame::kNormalSpeech;
  if (block_concealed_) {
    type = in_dtx_ ? AudioFrame::kPLCCNG
                   : (expand_by_codec_ ? AudioFrame::kCodecPLC : AudioFrame::kPLC);
    ++(in_dtx_ ? calls_.decoded_plc_cng : calls_.decoded_plc);
  } else if (block_cng_) {
    type = AudioFrame::kCNG;
    ++calls_.decoded_cng;
  } else {
    ++calls_.decoded_normal;
  }
  // Concealment and stretching make the queue longer or shorter than its
  // RTP time; the playout timestamp is where the queue's real audio ends
  // up, clamped to what has been decoded.
  const size_t rtp_ahead = std::min(FutureSamples(), static_cast<size_t>(sample_rate_hz_));
  const uint32_t first_ts = end_timestamp_ - static_cast<uint32_t>(rtp_ahead);
  frame->UpdateFrame(output_timestamp_, out, block_samples_, sample_rate_hz_, type,
                     type == AudioFrame::kCNG ? AudioFrame::kVadPassive : AudioFrame::kVadActive,
                     channels_);
  next_index_ += block_samples_;
  output_timestamp_ += static_cast<uint32_t>(block_samples_);
  playout_timestamp_ = first_ts + static_cast<uint32_t>(block_samples_) - 1;
  TrimHistory();

  lifetime_.total_samples_received += block_samples_;
  interval_.output += block_samples_;
  if (nack_ && any_decoded_) nack_->UpdateLastDecodedPacket(last_decoded_seq_, last_decoded_ts_);
  return true;
}

void NetEq::TrimHistory() {
  const size_t keep = static_cast<size_t>(sample_rate_hz_) * kHistoryMs / 1000;
  if (next_index_ <= 2 * keep) return;
  const size_t drop = next_index_ - keep;
  sync_.erase(sync_.begin(), sync_.begin() + static_cast<long>(drop * channels_));
  next_index_ -= drop;
}

void NetEq::Run(NetEqOperation op, int64_t now_ms) {
  switch (op) {
    case NetEqOperation::kExpand:
      ConcealBlock();
      break;
    case NetEqOperation::kComfortNoise:
      ComfortNoiseBlock();
      break;
    case NetEqOperation::kRedundant:
      DecodeRedundant();
      break;
    case NetEqOperation::kNormal:
    case NetEqOperation::kMerge:
      DecodeNext(now_ms, op == NetEqOperation::kMerge);
      break;
    case NetEqOperation::kAccelerate:
    case NetEqOperation::kFastAccelerate:
    case NetEqOperation::kPreemptiveExpand:
      if (DecodeNext(now_ms, false)) StretchAfterDecode(op, now_ms);
      break;
  }
  last_operation_ = op;
}

bool NetEq::DecodeNext(int64_t now_ms, bool merge) {
  std::optional<AudioPacket> packet = packet_buffer_.PopNext();
  if (!packet) return false;
  // Whatever was missing before it has been concealed or is skipped now.
  end_timestamp_ = packet->timestamp;

  any_decoded_ = true;
  last_decoded_seq_ = packet->sequence_number;
  last_decoded_ts_ = packet->timestamp;
  if (packet->payload.empty()) {
    // A DTX pause marker: comfort noise for its length.
    in_dtx_ = true;
    expand_.Reset();
    const size_t blocks = (packet->duration_samples + block_samples_ - 1) / block_samples_;
    for (size_t i = 0; i < blocks; ++i) ComfortNoiseBlock();
    end_timestamp_ = packet->timestamp + static_cast<uint32_t>(packet->duration_samples);
    return false;
  }

  const size_t queued_before = FutureSamples();
  std::vector<int16_t> decoded(kMaxPacketSamplesPerChannel * channels_);
  AudioDecoder::SpeechType speech_type = AudioDecoder::kSpeech;
  const int result = decoder_->Decode(packet->payload.data(), packet->payload.size(),
                                      decoded.data(), decoded.size(), &speech_type);
  if (result <= 0) {
    ++lifetime_.decode_errors;
    if (IsPowerOfTwo(lifetime_.decode_errors)) {
      RTC_LOG(LS_WARNING) << "NetEq: decoding failed, seq " << packet->sequence_number << " ("
                          << lifetime_.decode_errors << " so far)";
    }
    // Conceal the packet's time so the stream stays continuous.
    const size_t blocks = (packet->duration_samples + block_samples_ - 1) / block_samples_;
    for (size_t i = 0; i < blocks; ++i) ConcealBlock();
    end_timestamp_ = packet->timestamp + static_cast<uint32_t>(packet->duration_samples);
    concealed_in_run_ = 0;
    return false;
  }
  decoded.resize(static_cast<size_t>(result));
  const size_t per_channel = decoded.size() / channels_;

  // Comfort-noise updates inside a pause are quiet frames; they keep the
  // pause going rather than end it.
  const bool quiet_update = in_dtx_ && MeanSquare(decoded.data(), decoded.size()) < kSilentEnergy;
  in_dtx_ = packet->payload.size() <= kMaxDtxPayloadBytes ||
            speech_type == AudioDecoder::kComfortNoise || quiet_update;
  if (in_dtx_) block_cng_ = true;

  if (merge && expand_.active() && !expand_by_codec_) {
    // Fade from the concealment's continuation into the real audio.
    const size_t fade =
        std::min(per_channel, static_cast<size_t>(sample_rate_hz_ * kMergeMs / 1000));
    std::vector<int16_t> continuation;
    expand_.Generate(sync_, fade, &continuation);
    for (size_t n = 0; n < fade; ++n) {
      const double w = static_cast<double>(n + 1) / static_cast<double>(fade + 1);
      for (size_t c = 0; c < channels_; ++c) {
        const size_t i = n * channels_ + c;
        decoded[i] = static_cast<int16_t>(std::lround(continuation[i] * (1 - w) + decoded[i] * w));
      }
    }
  }
  expand_.Reset();
  concealed_in_run_ = 0;

  sync_.insert(sync_.end(), decoded.begin(), decoded.end());
  end_timestamp_ = packet->timestamp + static_cast<uint32_t>(packet->duration_samples);

  // Each of these samples waited in the buffer, and waits behind the
  // queued ones still.
  const int64_t waited_ms = std::max<int64_t>(0, now_ms - packet->arrival_time_ms);
  const int64_t delay_ms =
      waited_ms + static_cast<int64_t>(queued_before * 1000 / static_cast<size_t>(sample_rate_hz_));
  lifetime_.jitter_buffer_delay_ms += static_cast<uint64_t>(delay_ms) * per_channel;
  lifetime_.jitter_buffer_emitted_count += per_channel;
  lifetime_.jitter_buffer_target_delay_ms += static_cast<uint64_t>(TargetDelayMs()) * per_channel;
  interval_.waiting_sum_ms += waited_ms;
  ++interval_.waiting_count;
  interval_.waiting_max_ms = std::max(interval_.waiting_max_ms, waited_ms);
  return true;
}

void NetEq::StretchAfterDecode(NetEqOperation op, int64_t now_ms) {
  // Time-stretching needs a few periods of audio to pick from.
  while (FutureSamples() < time_stretch_.MinInputSamples()) {
    const AudioPacket* next = packet_buffer_.PeekNext();
    if (!next || next->timestamp != end_timestamp_) break;
    if (!DecodeNext(now_ms, false)) return;
  }
  if (FutureSamples() < time_stretch_.MinInputSamples()) return;
  const double ms_per_sample = 1000.0 / sample_rate_hz_;
  if (op == NetEqOperation::kPreemptiveExpand) {
    const size_t inserted = time_stretch_.PreemptiveExpand(&sync_, next_index_);
    lifetime_.inserted_samples_for_deceleration += inserted;
    interval_.preemptive += inserted;
    filtered_level_ms_ += inserted * ms_per_sample;
  } else {
    const size_t removed =
        time_stretch_.Accelerate(&sync_, next_index_, op == NetEqOperation::kFastAccelerate);
    lifetime_.removed_samples_for_acceleration += removed;
    interval_.accelerated += removed;
    filtered_level_ms_ = std::max(0.0, filtered_level_ms_ - removed * ms_per_sample);
  }
}

void NetEq::ConcealBlock() {
  if (last_operation_ != NetEqOperation::kExpand && !block_concealed_) {
    ++lifetime_.concealment_events;
  }
  block_concealed_ = true;
  const size_t before = sync_.size();
  expand_by_codec_ = false;
  if (decoder_->HasDecodePlc() && !expand_.active()) {
    std::vector<int16_t> plc;
    const size_t got = decoder_->DecodePlc(1, &plc);
    if (got >= block_samples_ * channels_) {
      sync_.insert(sync_.end(), plc.begin(),
                   plc.begin() + static_cast<long>(block_samples_ * channels_));
      expand_by_codec_ = true;
    }
  }
  if (!expand_by_codec_) expand_.Generate(sync_, block_samples_, &sync_);
  // The stream's time stands still: a packet that is only late still
  // plays, after the concealment, and the buffer has grown by it.
  concealed_in_run_ += block_samples_;

  const size_t n = sync_.size() - before;
  const bool silent = MeanSquare(sync_.data() + before, n) < kSilentEnergy;
  lifetime_.concealed_samples += block_samples_;
  if (silent) lifetime_.silent_concealed_samples += block_samples_;
  interval_.expanded += block_samples_;
  if (!silent) interval_.speech_expanded += block_samples_;
  last_operation_ = NetEqOperation::kExpand;
}

void NetEq::ComfortNoiseBlock() {
  block_cng_ = true;
  // During DTX the codec's own concealment continues its comfort noise.
  std::vector<int16_t> noise;
  if (decoder_->HasDecodePlc()) decoder_->DecodePlc(1, &noise);
  noise.resize(block_samples_ * channels_, 0);
  sync_.insert(sync_.end(), noise.begin(), noise.end());
  end_timestamp_ += static_cast<uint32_t>(block_samples_);
}

void NetEq::DecodeRedundant() {
  const AudioPacket* next = packet_buffer_.PeekNext();
  if (!next) return;
  std::vector<int16_t> decoded(kMaxPacketSamplesPerChannel * channels_);
  AudioDecoder::SpeechType speech_type = AudioDecoder::kSpeech;
  const int result = decoder_->DecodeRedundant(next->payload.data(), next->payload.size(),
                                               decoded.data(), decoded.size(), &speech_type);
  if (result <= 0) {
    ConcealBlock();
    return;
  }
  decoded.resize(static_cast<size_t>(result));
  const size_t per_channel = decoded.size() / channels_;
  sync_.insert(sync_.end(), decoded.begin(), decoded.end());
  end_timestamp_ += static_cast<uint32_t>(per_channel);
  lifetime_.fec_samples_decoded += per_channel;
  interval_.secondary += per_channel;
  expand_.Reset();
  concealed_in_run_ = 0;
}

uint16_t NetEq::Q14(uint64_t part) const {
  if (interval_.output == 0) return 0;
  return static_cast<uint16_t>(std::min<uint64_t>(16384, (part << 14) / interval_.output));
}

NetEqNetworkStatistics NetEq::GetNetworkStatistics() {
  NetEqNetworkStatistics s;
  s.current_buffer_size_ms = static_cast<uint16_t>(std::min(LevelMs(), 65535));
  s.preferred_buffer_size_ms = static_cast<uint16_t>(std::min(TargetDelayMs(), 65535));
  s.expand_rate = Q14(interval_.expanded);
  s.speech_expand_rate = Q14(interval_.speech_expanded);
  s.preemptive_rate = Q14(interval_.preemptive);
  s.accelerate_rate = Q14(interval_.accelerated);
  s.secondary_decoded_rate = Q14(interval_.secondary);
  if (interval_.waiting_count > 0) {
    s.mean_waiting_time_ms = static_cast<int>(interval_.waiting_sum_ms / interval_.waiting_count);
    s.max_waiting_time_ms = static_cast<int>(interval_.waiting_max_ms);
  }
  interval_ = Interval();
  return s;
}

}  // namespace webrtc
