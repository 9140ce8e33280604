/*
 * Runs one outgoing audio stream on top of a voe::ChannelSend. Captured frames enter at
 * SendAudioData, are measured for level and move on to the channel for encoding. Start joins the
 * bitrate allocator and the audio state's sender list, and Stop leaves both. The allocator calls
 * back through OnBitrateUpdated, where an optional FEC controller splits the target between the
 * encoder and protection. Reconfigure swaps the encoder by stopping and restarting a running
 * stream, and observer_lock_ guards the statistics observer wherever it is set or called.
 */
#include "audio/audio_send_stream.h"

#include "audio/external_audio_encoded_data.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>

#include "modules/rtp_rtcp/source/crs_fec_sender.h"
#include "modules/rtp_rtcp/source/flexfec_sender.h"
#include "modules/video_coding/fec_controller_default.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace internal {
namespace {

// These two are compared with config.rtp.fec_kind; with any other value the stream has no FEC
// generator.
constexpr int kFecKindFlexfec = 2;
constexpr int kFecKindCrsfec = 3;
// Audio packets per second at 20 ms, the "frame rate" of the FEC
// controller.
constexpr int kPacketsPerSecond = 50;

// Translates the stream's config for the channel. The FEC fields are not set here, because the
// generator belongs to the stream; the constructor adds them.
voe::ChannelSend::Config ChannelConfig(const webrtc::AudioSendStream::Config& config,
                                       const CallStreamDependencies& deps) {
  voe::ChannelSend::Config channel;
  channel.ssrc = config.rtp.ssrc;
  channel.cname = config.rtp.c_name;
  channel.mid = config.rtp.mid;
  channel.extensions = config.rtp.extensions;
  channel.nack_history_ms = config.rtp.nack.rtp_history_ms;
  channel.transport = config.send_transport;
  // Without a transport, the pacer, router and feedback fields keep their defaults and only
  // config.send_transport is set.
  if (deps.transport != nullptr) {
    channel.paced_sender = deps.transport->packet_sender();
    channel.packet_router = deps.transport->packet_router();
    channel.transport_feedback_observer = deps.transport->transport_feedback_observer();
  }
  channel.process_thread = deps.worker_thread;
  return channel;
}

}  // namespace

AudioSendStream::AudioSendStream(const webrtc::AudioSendStream::Config& config,
                                 const rtc::scoped_refptr<webrtc::AudioState>& audio_state,
                                 const CallStreamDependencies& deps)
    : config_(config),
      fec_generator_(MaybeCreateFecGenerator(config)),
      audio_state_(audio_state),
      deps_(deps) {
  voe::ChannelSend::Config channel = ChannelConfig(config, deps);
  if (fec_generator_) {
    channel.fec_ssrc = config.rtp.fec_ssrc;
    // The channel gets a raw pointer while the stream keeps ownership, so the generator has to
    // outlive the channel.
    channel.fec_generator = fec_generator_.get();
    // FEC with NACK: the controller sets the protection from the loss at
    // each bitrate update.
    fec_controller_ = std::make_unique<FecControllerDefault>();
    fec_controller_->SetProtectionCallback(this);
    fec_controller_->SetProtectionMethod(true, true);
  }
  // The channel takes its config at construction, so the FEC fields must be filled in by now.
  // ConfigureEncoder follows because it works on channel_.
  channel_ = std::make_unique<voe::ChannelSend>(channel);
  ConfigureEncoder(config_);
  // The application's pre-encoded audio, when its hook is such a source.
  if (auto* source = dynamic_cast<ExternalAudioEncodedDataSource*>(deps.custom_encoded_data.get()))
    channel_->SetExternalAudioEncodedDataSource(source);
}

// Returns null, meaning no FEC, unless the config has an FEC SSRC, a codec with an FEC payload
// type and a known kind. It runs in the constructor's initializer list, so it reads only its
// argument and no members that may not be set yet.
std::unique_ptr<VideoFecGenerator> AudioSendStream::MaybeCreateFecGenerator(
    const webrtc::AudioSendStream::Config& config) {
  if (config.rtp.fec_ssrc == 0 || !config.send_codec_spec ||
      !config.send_codec_spec->fec_payload_type)
    return nullptr;
  const int payload_type = *config.send_codec_spec->fec_payload_type;
  // RTP payload types have seven bits, hence 0 to 127.
  if (payload_type < 0 || payload_type > 127) return nullptr;
  switch (config.rtp.fec_kind) {
    case kFecKindCrsfec:
      return std::make_unique<CRsfecSender>(payload_type, config.rtp.fec_ssrc, config.rtp.ssrc,
                                            config.rtp.mid, config.rtp.extensions, std::nullopt);
    case kFecKindFlexfec:
      return std::make_unique<FlexfecSender>(payload_type, config.rtp.fec_ssrc, config.rtp.ssrc,
                                             config.rtp.mid, config.rtp.extensions, std::nullopt);
    default:
      return nullptr;
  }
}

// Callback for fec_controller_, registered in the constructor. It passes the chosen protection to
// the generator and reports the rates now being sent. Each output pointer may be null and is then
// skipped.
int AudioSendStream::ProtectionRequest(const FecProtectionParams* delta_params,
                                       const FecProtectionParams* key_params,
                                       uint32_t* sent_video_rate_bps, uint32_t* sent_nack_rate_bps,
                                       uint32_t* sent_fec_rate_bps) {
  if (fec_generator_ && delta_params != nullptr && key_params != nullptr)
    fec_generator_->SetProtectionParameters(*delta_params, *key_params);
  const uint32_t fec = fec_generator_ ? fec_generator_->CurrentFecRate() : 0;
  const uint32_t nack = GetRetransmissionBitrateBps();
  const int64_t total = channel_ ? channel_->rtp_rtcp()->RtpEgress()->SendBitrateBps().value_or(0) : 0;
  if (sent_fec_rate_bps != nullptr) *sent_fec_rate_bps = fec;
  if (sent_nack_rate_bps != nullptr) *sent_nack_rate_bps = nack;
  // The output named for video carries this stream's media rate: the total less FEC and resends.
  // With 64000 bps in total, 10000 of FEC and 4000 of resends it is 50000. The rates are measured
  // separately and may not add up, so the difference is held at zero before the unsigned cast.
  if (sent_video_rate_bps != nullptr)
    *sent_video_rate_bps = static_cast<uint32_t>(std::max<int64_t>(0, total - fec - nack));
  return 0;
}

AudioSendStream::~AudioSendStream() {
  // Stop needs the channel for its final statistics. The channel is then dropped explicitly, while
  // the FEC generator it points to still exists.
  Stop();
  channel_.reset();
}

bool AudioSendStream::ConfigureEncoder(const webrtc::AudioSendStream::Config& config) {
  if (!config.send_codec_spec || !config.encoder_factory) {
    // With no codec or factory, any earlier encoder is replaced by none. Start looks at the
    // channel's payload type to decide whether the stream can send.
    channel_->SetEncoder(-1, nullptr);
    return false;
  }
  const auto& send_codec = *config.send_codec_spec;
  std::unique_ptr<AudioEncoder> encoder =
      config.encoder_factory->MakeAudioEncoder(send_codec.payload_type, send_codec.format);
  if (!encoder) {
    RTC_LOG(LS_ERROR) << "No encoder for " << send_codec.format.ToString();
    channel_->SetEncoder(-1, nullptr);
    return false;
  }
  // The configured bitrate is applied before the encoder is moved into the channel, since the
  // local pointer is empty after the move.
  if (send_codec.target_bitrate_bps)
    encoder->OnReceivedUplinkBandwidth(*send_codec.target_bitrate_bps, std::nullopt);
  channel_->SetEncoder(send_codec.payload_type, std::move(encoder));
  return true;
}

void AudioSendStream::Reconfigure(const webrtc::AudioSendStream::Config& config) {
  // The has_value comparison comes first for a reason: once it finds both sides equal, a codec in
  // the new config means there is one in config_ too, so the dereferences below are valid.
  const bool codec_changed =
      config.send_codec_spec.has_value() != config_.send_codec_spec.has_value() ||
      (config.send_codec_spec &&
       (config.send_codec_spec->payload_type != config_.send_codec_spec->payload_type ||
        config.send_codec_spec->format != config_.send_codec_spec->format ||
        config.send_codec_spec->target_bitrate_bps != config_.send_codec_spec->target_bitrate_bps)) ||
      config.encoder_factory != config_.encoder_factory;
  ModuleRtpRtcpImpl* rtp = channel_->rtp_rtcp();
  // All old extensions are removed before any new one is added, so an id can pass from one URI to
  // another without the two overlapping.
  for (const RtpExtension& old_ext : config_.rtp.extensions) rtp->DeregisterSendRtpHeaderExtension(old_ext.uri);
  for (const RtpExtension& ext : config.rtp.extensions) rtp->RegisterRtpHeaderExtension(ext.uri, ext.id);
  // Saved now because Stop clears sending_, and the restart below depends on the earlier state.
  const bool was_sending = sending_;
  const bool format_changed = codec_changed && was_sending;
  // Stop runs before config_ is replaced, so its closing histogram still describes the old
  // settings. The later Start gives the allocator and the audio state the new bounds, sample rate
  // and channel count. If the new config yields no encoder, Start logs that and the stream stays
  // stopped.
  if (format_changed) Stop();
  config_ = config;
  if (codec_changed) ConfigureEncoder(config_);
  if (format_changed) Start();
}

MediaStreamAllocationConfig AudioSendStream::AllocationConfig() const {
  MediaStreamAllocationConfig allocation;
  allocation.min_bitrate_bps = static_cast<uint32_t>(
      config_.min_bitrate_bps > 0 ? config_.min_bitrate_bps : kDefaultMinBitrateBps);
  // Limits of zero or less mean "not set" and take the defaults. The maximum is then raised to at
  // least the minimum: 40000 and 32000 give 40000 for both. OnBitrateUpdated relies on this,
  // because std::clamp needs its lower bound not to exceed the upper one.
  allocation.max_bitrate_bps = static_cast<uint32_t>(std::max(
      config_.max_bitrate_bps > 0 ? config_.max_bitrate_bps : kDefaultMaxBitrateBps,
      static_cast<int>(allocation.min_bitrate_bps)));
  allocation.enforce_min_bitrate = true;
  allocation.bitrate_priority = 1.0;
  allocation.media_kind = MediaKind::kAudio;
  allocation.ssrcs = {config_.rtp.ssrc};
  return allocation;
}

void AudioSendStream::Start() {
  if (sending_) return;
  // Returning before sending_ is set lets a later Start succeed once an encoder is in place.
  if (!channel_->payload_type()) {
    RTC_LOG(LS_WARNING) << "Audio send stream " << config_.rtp.ssrc << " has no encoder";
    return;
  }
  sending_ = true;
  start_time_ms_ = rtc::TimeMillis();
  if (deps_.transport != nullptr && deps_.transport->bitrate_allocator() != nullptr &&
      config_.send_codec_spec) {
    deps_.transport->bitrate_allocator()->AddObserver(this, AllocationConfig());
    // Remembers that AddObserver really ran, so that Stop calls RemoveObserver only then and
    // touches deps_.transport only when it is not null.
    registered_with_allocator_ = true;
  }
  // The channel is sending before the audio state learns of the stream, so the first captured
  // block finds it ready.
  channel_->StartSend();
  if (audio_state_)
    audio_state_->AddSendingStream(this, channel_->encoder_sample_rate_hz(),
                                   channel_->encoder_num_channels());
}

void AudioSendStream::Stop() {
  if (!sending_) return;
  sending_ = false;
  // Off the sender list first: no capture block arrives after this.
  if (audio_state_) audio_state_->RemoveSendingStream(this);
  channel_->StopSend();
  if (registered_with_allocator_) {
    deps_.transport->bitrate_allocator()->RemoveObserver(this);
    registered_with_allocator_ = false;
  }
  // HistogramText runs with observer_lock_ held, so neither it nor GetStats may take that lock.
  // The observer must not call SetStatisticsObserver from this callback either, as the mutex is
  // not recursive.
  MutexLock lock(&observer_lock_);
  if (statistics_observer_ != nullptr) statistics_observer_->OnSenderHistogramsUpdated(HistogramText());
}

void AudioSendStream::SendAudioData(std::unique_ptr<AudioFrame> audio_frame) {
  if (audio_frame == nullptr) return;
  // The block's length in seconds, which weights its energy: 480 samples at 48000 Hz give 0.01. A
  // frame without a sample rate counts as 0.0 instead of dividing by zero.
  const double duration_s = audio_frame->sample_rate_hz() > 0
                                ? static_cast<double>(audio_frame->samples_per_channel()) /
                                      audio_frame->sample_rate_hz()
                                : 0.0;
  // The level is taken before the frame is moved into the channel, where muting is applied, so a
  // muted stream still reports its capture level. Update returns true only when a new level is
  // published, which keeps the observer from being called for every block. Dividing by 32767 maps
  // the level to 0..1.
  if (input_level_.Update(*audio_frame, duration_s)) {
    MutexLock lock(&observer_lock_);
    if (statistics_observer_ != nullptr)
      statistics_observer_->OnAudioLevel(input_level_.LevelFullRange() / 32767.0);
  }
  channel_->ProcessAndEncodeAudio(std::move(audio_frame));
}

void AudioSendStream::SetMuted(bool muted) { channel_->SetInputMute(muted); }

void AudioSendStream::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  channel_->SetFirstMediaFrameObserver(observer);
}

void AudioSendStream::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  // Waits for a callback in progress, so once this returns the stream no longer calls the previous
  // observer, and its owner may destroy it.
  MutexLock lock(&observer_lock_);
  statistics_observer_ = observer;
}

webrtc::AudioSendStream::Stats AudioSendStream::GetStats() const {
  Stats stats;
  stats.local_ssrc = config_.rtp.ssrc;
  const voe::ChannelSend::Stats channel = channel_->GetStats();
  stats.payload_bytes_sent = channel.payload_bytes_sent;
  stats.header_and_padding_bytes_sent = channel.header_and_padding_bytes_sent;
  stats.retransmitted_bytes_sent = channel.retransmitted_bytes_sent;
  stats.packets_sent = channel.packets_sent;
  stats.retransmitted_packets_sent = channel.retransmitted_packets_sent;
  stats.packets_lost = channel.packets_lost;
  stats.fraction_lost = channel.fraction_lost;
  stats.jitter_ms = channel.jitter_ms;
  stats.rtt_ms = channel.rtt_ms;
  stats.nacks_received = channel.nacks_received;
  stats.target_bitrate_bps = channel.target_bitrate_bps;
  // The codec fields come from the config, not from the channel, and keep their defaults when no
  // codec is set.
  if (config_.send_codec_spec) {
    stats.codec_name = config_.send_codec_spec->format.name;
    stats.codec_payload_type = config_.send_codec_spec->payload_type;
  }
  stats.audio_level = input_level_.LevelFullRange();
  stats.total_input_energy = input_level_.TotalEnergy();
  stats.total_input_duration = input_level_.TotalDuration();
  stats.fec_packets_sent = channel.fec_packets_sent;
  if (fec_generator_) {
    // "numPackets" is what the stream sent besides FEC: its own SSRC's
    // packets, resends included (they travel on the same SSRC).
    stats.fec_stats = "[{\"enable\":true,\"numFecPackets\":" +
                      std::to_string(channel.fec_packets_sent) +
                      ",\"numPackets\":" + std::to_string(channel.packets_sent) +
                      ",\"ssrc\":" + std::to_string(config_.rtp.ssrc) + ",\"streamType\":0}]";
  }
  // These figures belong to the audio state's shared processing module, not to this stream alone.
  if (audio_state_ && audio_state_->audio_processing() != nullptr)
    stats.apm_statistics = audio_state_->audio_processing()->GetStatistics();
  return stats;
}

std::string AudioSendStream::HistogramText() const {
  const Stats stats = GetStats();
  // At least 1, because the bitrate line divides by it. Bytes times 8 over milliseconds is
  // kilobits per second: 40000 bytes in 10000 ms print as 32.
  const int64_t elapsed_ms = std::max<int64_t>(1, rtc::TimeMillis() - start_time_ms_);
  std::ostringstream out;
  out << "WebRTC.Audio.Sender.Ssrc " << stats.local_ssrc << "\n"
      << "WebRTC.Audio.Sender.DurationMs " << elapsed_ms << "\n"
      << "WebRTC.Audio.Sender.PacketsSent " << stats.packets_sent << "\n"
      << "WebRTC.Audio.Sender.RetransmittedPackets " << stats.retransmitted_packets_sent << "\n"
      << "WebRTC.Audio.Sender.NacksReceived " << stats.nacks_received << "\n"
      << "WebRTC.Audio.Sender.BitrateKbps "
      << (stats.payload_bytes_sent + stats.header_and_padding_bytes_sent) * 8 / elapsed_ms << "\n"
      << "WebRTC.Audio.Sender.AudioLevel " << stats.audio_level << "\n";
  return out.str();
}

// Returns the part of the target reserved for protection. If a target of 64000 leaves 51000 for
// media, the channel gets 51000 and 13000 is returned; without an FEC controller the result is 0.
uint32_t AudioSendStream::OnBitrateUpdated(const BitrateAllocationUpdate& update) {
  // The allocator may hand out more than asked for when the estimate is
  // high; the stream never takes more than its bounds.
  const MediaStreamAllocationConfig bounds = AllocationConfig();
  int64_t target = update.target_bitrate_bps;
  // A target of zero skips the clamp and reaches the channel as zero; clamping would turn it into
  // the minimum bitrate.
  if (target > 0)
    target = std::clamp<int64_t>(target, bounds.min_bitrate_bps, bounds.max_bitrate_bps);
  int64_t media_bps = target;
  if (fec_controller_ && target > 0) {
    // The controller takes loss on a scale of 0 to 255, so 0.2 becomes 51. Without the clamp, a
    // ratio above 1 would overflow the eight-bit value.
    const double loss = std::clamp(update.packet_loss_ratio, 0.0, 1.0);
    media_bps = fec_controller_->UpdateFecRates(
        static_cast<uint32_t>(target), kPacketsPerSecond,
        static_cast<uint8_t>(std::lround(loss * 255)), {}, update.round_trip_time_ms);
  }
  channel_->OnBitrateAllocation(media_bps, update.packet_loss_ratio, update.round_trip_time_ms);
  // What goes to protection rather than to the encoder.
  return static_cast<uint32_t>(std::max<int64_t>(0, target - media_bps));
}

uint32_t AudioSendStream::GetRetransmissionBitrateBps() const {
  const voe::ChannelSend::Stats stats = channel_->GetStats();
  const int64_t elapsed_ms = rtc::TimeMillis() - start_time_ms_;
  if (!sending_ || elapsed_ms <= 0) return 0;
  // Average resend rate since Start. The factor 8000 turns bytes per millisecond into bits per
  // second: 500 bytes in 2000 ms give 2000. The check above returns 0 when the stream is stopped
  // or no time has passed, so the divisor is positive.
  return static_cast<uint32_t>(stats.retransmitted_bytes_sent * 8000 / elapsed_ms);
}

void AudioSendStream::DeliverRtcp(const uint8_t* packet, size_t length) {
  channel_->ReceivedRTCPPacket(packet, length);
}

}  // namespace internal
}  // namespace webrtc
