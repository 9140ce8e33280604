/*
 * Feeds one remote stream's RTP packets into a jitter buffer and gives the mixer decoded,
 * volume-scaled audio from it. A packet is counted in the receive statistics, inserted under
 * lock_, and may lead to a NACK that is sent once the lock is free. The jitter buffer is made when
 * a packet arrives whose payload type has a known format, so settings that come earlier wait in
 * members until then. The playout side pulls a block under the same lock, then resamples, scales
 * and measures it without the lock. Observers have a lock of their own, held while they are
 * called.
 */
#include "audio/channel_receive.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/remix_resample.h"
#include "modules/audio_coding/neteq/neteq.h"
#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

// A reported line about a remote stream (module REMOTE, type WEBRTC).
#define REMOTE_REPORT(sev)                                                         \
  ::rtc::LogMessageVoidify() & ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::sev,   \
                                                 ::rtc::kLogModuleRemote,          \
                                                 ::rtc::kLogTypeWebrtc, true)      \
                                   .stream()

namespace webrtc {
namespace voe {
namespace {

// Stands in where no codec tells the rate: for packets of an unknown payload type, for formats
// without a positive rate, and as the preferred mixer rate before a jitter buffer exists.
constexpr int kDefaultClockRateHz = 48000;
// The tracker counts packets; audio packets are 20 ms long as a rule.
constexpr int kPacketMsForNack = 20;
constexpr float kMaxOutputGain = 10.0f;

// The RTCP sender reads report blocks on its own thread while packets are
// counted on the worker: one lock around both.
class LockedReceiveStatistics : public ReceiveStatistics {
 public:
  LockedReceiveStatistics() : impl_(ReceiveStatistics::Create()) {}
  void OnRtpPacket(const RtpPacketReceived& packet, int clock_rate_hz,
                   bool is_retransmission) override {
    MutexLock lock(&lock_);
    impl_->OnRtpPacket(packet, clock_rate_hz, is_retransmission);
  }
  const StreamStatistician* GetStatistician(uint32_t ssrc) const override {
    MutexLock lock(&lock_);
    return impl_->GetStatistician(ssrc);
  }
  std::vector<rtcp::ReportBlock> RtcpReportBlocks(size_t max_blocks) override {
    MutexLock lock(&lock_);
    return impl_->RtcpReportBlocks(max_blocks);
  }
  // Finds the statistician and reads its figures in one hold of the lock, so a packet cannot
  // change them half-way. It asks impl_ directly because GetStatistician of this class would take
  // lock_, which is not recursive, a second time.
  std::optional<RtpReceiveStats> StatsOf(uint32_t ssrc) const {
    MutexLock lock(&lock_);
    const StreamStatistician* statistician = impl_->GetStatistician(ssrc);
    if (statistician == nullptr) return std::nullopt;
    return statistician->GetStats();
  }

 private:
  mutable Mutex lock_;
  const std::unique_ptr<ReceiveStatistics> impl_;
};

// Turns a NACK history into a packet count: 1000 ms gives 50, while 10 ms divides down to 0 and is
// raised to 1. Both callers check for a positive history first, since 0 means no NACK.
size_t NackListSize(int history_ms) {
  return static_cast<size_t>(
      std::clamp(history_ms / kPacketMsForNack, 1, static_cast<int>(NackTracker::kNackListSizeLimit)));
}

}  // namespace

ChannelReceive::ChannelReceive(const Config& config)
    : remote_ssrc_(config.remote_ssrc),
      config_(config),
      receive_statistics_(std::make_unique<LockedReceiveStatistics>()),
      codecs_(config.decoder_map),
      nack_history_ms_(config.nack_history_ms),
      min_delay_ms_(config.jitter_buffer_min_delay_ms) {
  ModuleRtpRtcpImpl::Configuration rtp;
  rtp.audio = true;
  rtp.local_media_ssrc = config.local_ssrc;
  rtp.remote_ssrc = config.remote_ssrc;
  rtp.cname = config.cname;
  rtp.rtp_clock_rate_hz = kDefaultClockRateHz;
  rtp.outgoing_transport = config.rtcp_send_transport;
  // The module gets a raw pointer, so the statistics must outlive it. receive_statistics_ is
  // declared before rtp_rtcp_, which makes the module go first on destruction.
  rtp.receive_statistics = receive_statistics_.get();
  rtp.process_thread = config.process_thread;
  rtp_rtcp_ = std::make_unique<ModuleRtpRtcpImpl>(rtp);
}

ChannelReceive::~ChannelReceive() = default;

void ChannelReceive::SetReceiveCodecs(const std::map<int, SdpAudioFormat>& codecs) {
  MutexLock lock(&lock_);
  codecs_ = codecs;
  if (neteq_payload_type_) {
    auto it = codecs_.find(*neteq_payload_type_);
    if (it == codecs_.end()) {
      // Buffer and payload type are cleared together, as they are set together: GetStats
      // dereferences the type whenever a buffer exists.
      neteq_.reset();
      neteq_payload_type_.reset();
    }
  }
}

void ChannelReceive::SetNackHistory(int history_ms) {
  MutexLock lock(&lock_);
  nack_history_ms_ = history_ms;
  // With no buffer yet, the stored value is picked up by NetEqForLocked when it makes one.
  if (!neteq_) return;
  if (history_ms > 0)
    neteq_->EnableNack(NackListSize(history_ms));
  else
    neteq_->DisableNack();
}

void ChannelReceive::SetMinimumPlayoutDelay(int delay_ms) {
  MutexLock lock(&lock_);
  min_delay_ms_ = std::max(0, delay_ms);
  if (neteq_) neteq_->SetMinimumDelay(min_delay_ms_);
}

// Keeps a single buffer at a time: a packet with another known payload type replaces it, along
// with the audio still waiting in it. The returned pointer is good only while lock_ is held, as
// SetReceiveCodecs may destroy the buffer.
NetEq* ChannelReceive::NetEqForLocked(int payload_type) {
  if (neteq_ && neteq_payload_type_ == payload_type) return neteq_.get();
  auto it = codecs_.find(payload_type);
  if (it == codecs_.end() || !config_.decoder_factory) return nullptr;
  // Made before neteq_ is touched, so a failure here leaves the present buffer and its type in
  // use.
  std::unique_ptr<AudioDecoder> decoder = config_.decoder_factory->MakeAudioDecoder(it->second);
  if (!decoder) {
    RTC_LOG(LS_WARNING) << "No decoder for " << it->second.ToString();
    return nullptr;
  }
  NetEq::Config neteq_config;
  neteq_config.max_packets_in_buffer =
      std::max(config_.jitter_buffer_max_packets, NetEq::kMinPacketsInBuffer);
  neteq_config.enable_fast_accelerate = config_.jitter_buffer_fast_accelerate;
  neteq_config.min_delay_ms = min_delay_ms_;
  neteq_ = std::make_unique<NetEq>(neteq_config, std::move(decoder));
  neteq_payload_type_ = payload_type;
  // The setters reach just the buffer that exists when they are called, so a new one takes its
  // delay and NACK settings from the members.
  if (min_delay_ms_ > 0) neteq_->SetMinimumDelay(min_delay_ms_);
  if (nack_history_ms_ > 0) neteq_->EnableNack(NackListSize(nack_history_ms_));
  return neteq_.get();
}

void ChannelReceive::OnRtpPacket(const RtpPacketReceived& packet) {
  if (packet.Ssrc() != remote_ssrc_) return;
  bool retransmitted = false;
  if (!packet.GetExtension<AudioRetransmitExtension>(&retransmitted)) retransmitted = false;

  // RTP jitter is reckoned in clock units, so the statistics need the codec's own rate: 20 ms is
  // 960 units at 48000 Hz but 160 at 8000 Hz.
  int clock_rate = kDefaultClockRateHz;
  {
    MutexLock lock(&lock_);
    auto it = codecs_.find(packet.PayloadType());
    if (it != codecs_.end() && it->second.clockrate_hz > 0) clock_rate = it->second.clockrate_hz;
  }
  receive_statistics_->OnRtpPacket(packet, clock_rate, retransmitted);

  // Filled under lock_ but sent after its release, so that playout does not wait for the lock
  // while a NACK goes out.
  std::vector<uint16_t> nack_list;
  {
    MutexLock lock(&lock_);
    // Counted ahead of the checks below, so padding and refused packets are in the totals too. A
    // 172-byte packet with 160 bytes of payload adds 160 here and 12 to header_bytes_.
    payload_bytes_ += static_cast<int64_t>(packet.payload_size());
    header_bytes_ += static_cast<int64_t>(packet.size() - packet.payload_size());
    if (retransmitted) ++retransmitted_packets_;
    if (packet.recovered()) ++recovered_packets_;
    if (packet.payload_size() == 0) return;  // padding or keep-alive
    NetEq* neteq = NetEqForLocked(packet.PayloadType());
    if (neteq == nullptr) {
      ++packets_refused_;
      return;
    }
    // An arrival time of 0 or less is taken as unset and replaced by the present time.
    const int64_t arrival =
        packet.arrival_time_ms() > 0 ? packet.arrival_time_ms() : rtc::TimeMillis();
    const NetEq::InsertResult result = neteq->InsertPacket(
        packet.SequenceNumber(), packet.Timestamp(), packet.payload(), packet.payload_size(),
        arrival);
    // An invalid packet is counted but does not end the call, since the tracker may still list
    // earlier gaps.
    if (result == NetEq::InsertResult::kInvalid) ++packets_refused_;
    if (nack_history_ms_ > 0) {
      const int64_t rtt = rtp_rtcp_->Rtt().value_or(0);
      nack_list = neteq->GetNackList(rtt);
    }
  }
  // Asked again on every arrival while the packet stays missing and could
  // still be played; the sender decides when a request is worth a resend.
  if (!nack_list.empty()) rtp_rtcp_->SendNack(nack_list);
}

void ChannelReceive::ReceivedRTCPPacket(const uint8_t* data, size_t length) {
  rtp_rtcp_->IncomingRtcpPacket(data, length);
}

// Packets are inserted whether or not playout runs; the flag decides if GetAudioFrameWithInfo
// pulls from the buffer.
void ChannelReceive::StartPlayout() {
  MutexLock lock(&lock_);
  playing_ = true;
}

void ChannelReceive::StopPlayout() {
  MutexLock lock(&lock_);
  playing_ = false;
}

void ChannelReceive::SetChannelOutputVolumeScaling(float scaling) {
  // The test is negated because comparisons with NaN are false: a plain "scaling < 0" would let
  // NaN pass, and std::min below would return it unchanged.
  if (!(scaling >= 0.0f)) scaling = 0.0f;  // NaN too
  scaling = std::min(scaling, kMaxOutputGain);
  MutexLock lock(&lock_);
  if (output_gain_ == scaling) return;
  output_gain_ = scaling;
  REMOTE_REPORT(LS_INFO) << "outputGain: " << scaling;
}

float ChannelReceive::output_volume_scaling() const {
  MutexLock lock(&lock_);
  return output_gain_;
}

// Callbacks run with observer_lock_ held, so once this returns the former observer is no longer
// being called and may be destroyed. For the same reason an observer must not call either setter
// from its callback.
void ChannelReceive::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  MutexLock lock(&observer_lock_);
  first_frame_observer_ = observer;
}

void ChannelReceive::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  MutexLock lock(&observer_lock_);
  statistics_observer_ = observer;
}

int ChannelReceive::PreferredSampleRate() const {
  MutexLock lock(&lock_);
  return neteq_ ? neteq_->sample_rate_hz() : kDefaultClockRateHz;
}

// Just the decoding and the copy of the gain need lock_. The later steps work on decoded_,
// resampler_ and the caller's frame, which belong to the playout thread. The early returns skip
// the level update, so a stopped stream adds nothing to energy or duration.
AudioMixer::Source::AudioFrameInfo ChannelReceive::GetAudioFrameWithInfo(int sample_rate_hz,
                                                                        AudioFrame* audio_frame) {
  float gain;
  {
    MutexLock lock(&lock_);
    if (!playing_ || !neteq_) {
      audio_frame->Reset();
      return AudioFrameInfo::kMuted;
    }
    decoded_.Reset();
    if (!neteq_->GetAudio(rtc::TimeMillis(), &decoded_)) return AudioFrameInfo::kError;
    gain = output_gain_;
  }
  // Judged on the decoder's output, before the gain, so a volume of 0 does not hold back the
  // first-frame report. Blocks not marked as normal speech do not count as a first frame.
  const bool decoded_speech = !decoded_.muted() &&
                              decoded_.speech_type_ == AudioFrame::kNormalSpeech;
  if (decoded_.sample_rate_hz() == sample_rate_hz) {
    audio_frame->CopyFrom(decoded_);
  } else {
    audio_frame->Reset();
    if (!RemixAndResample(decoded_.data(), decoded_.samples_per_channel(), decoded_.num_channels(),
                          decoded_.sample_rate_hz(), sample_rate_hz, decoded_.num_channels(),
                          &resampler_, audio_frame))
      return AudioFrameInfo::kError;
    // The resampler is handed samples and rates but not these fields, so they are carried over by
    // hand.
    audio_frame->timestamp_ = decoded_.timestamp_;
    audio_frame->speech_type_ = decoded_.speech_type_;
    audio_frame->vad_activity_ = decoded_.vad_activity_;
    if (decoded_.muted()) audio_frame->Mute();
  }
  if (!audio_frame->muted() && gain != 1.0f) {
    int16_t* data = audio_frame->mutable_data();
    for (size_t i = 0; i < audio_frame->total_samples(); ++i) {
      // Loud samples are clipped instead of wrapping: 20000 at gain 2 gives 40000, stored as
      // 32767.
      const float v = std::round(data[i] * gain);
      data[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
  }
  // Measured after the gain, so the reported level follows the output volume. The duration is in
  // seconds, 480 samples at 48000 Hz being 0.01, and the max keeps a frame with rate 0 from
  // dividing by zero.
  const bool published =
      output_level_.Update(*audio_frame, static_cast<double>(audio_frame->samples_per_channel()) /
                                             std::max(1, audio_frame->sample_rate_hz()));
  {
    MutexLock lock(&observer_lock_);
    // The flag is set only when an observer is there to be told, so one registered late still
    // hears of the next normal speech block.
    if (decoded_speech && !first_frame_reported_ && first_frame_observer_ != nullptr) {
      first_frame_reported_ = true;
      first_frame_observer_->OnFirstAudioFrame(rtc::TimeMillis());
    }
    if (published && statistics_observer_ != nullptr)
      statistics_observer_->OnAudioLevel(output_level_.LevelFullRange() / 32767.0);
  }
  return audio_frame->muted() ? AudioFrameInfo::kMuted : AudioFrameInfo::kNormal;
}

ChannelReceive::Stats ChannelReceive::GetStats() {
  Stats stats;
  // The cast holds because the constructor stores a LockedReceiveStatistics. With no statistics
  // for the SSRC yet, loss and jitter keep their default of -1.
  if (auto rtp = static_cast<LockedReceiveStatistics*>(receive_statistics_.get())->StatsOf(remote_ssrc_)) {
    stats.packets_rcvd = static_cast<uint32_t>(rtp->packets_received);
    stats.packets_lost = static_cast<int32_t>(rtp->cumulative_lost);
    stats.jitter_ms = static_cast<int32_t>(rtp->jitter / (kDefaultClockRateHz / 1000));
  }
  stats.nacks_sent = rtp_rtcp_->GetStats().nack_packets_sent;
  stats.audio_level = output_level_.LevelFullRange();
  stats.total_output_energy = output_level_.TotalEnergy();
  stats.total_output_duration = output_level_.TotalDuration();
  // Held to the end, so the counters and the jitter buffer figures belong to the same moment; the
  // values read above may be slightly older.
  MutexLock lock(&lock_);
  stats.payload_bytes_rcvd = payload_bytes_;
  stats.header_and_padding_bytes_rcvd = header_bytes_;
  stats.retransmitted_packets_rcvd = retransmitted_packets_;
  stats.recovered_packets_rcvd = recovered_packets_;
  stats.packets_refused = packets_refused_;
  if (neteq_) {
    stats.payload_type = neteq_payload_type_;
    auto it = codecs_.find(*neteq_payload_type_);
    if (it != codecs_.end()) stats.format = it->second;
    stats.network = neteq_->GetNetworkStatistics();
    stats.lifetime = neteq_->GetLifetimeStatistics();
    stats.decoding = neteq_->GetDecodingCallStats();
    stats.target_delay_ms = neteq_->TargetDelayMs();
    stats.current_delay_ms = neteq_->CurrentDelayMs();
  }
  return stats;
}

}  // namespace voe
}  // namespace webrtc
