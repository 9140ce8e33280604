/*
 * Runs one incoming audio stream as a thin layer over a voe::ChannelReceive. RTP arrives through
 * the registration with the receive controller and RTCP through DeliverRtcp, and both go straight
 * on to the channel. While playing_ is set, the channel also belongs to the audio state's mixer,
 * if there is one; Start and Stop switch that membership. GetStats turns the channel's counters
 * into the public Stats, and HistogramText prints some of them for the observer when the stream
 * stops.
 */
#include "audio/audio_receive_stream.h"

#include <sstream>
#include <utility>

#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace internal {
namespace {

// Used once, by the constructor. Of the fields copied here, a live channel gets new values only
// for those that Reconfigure pushes through a setter.
voe::ChannelReceive::Config ChannelConfig(const webrtc::AudioReceiveStream::Config& config,
                                          const CallStreamDependencies& deps) {
  voe::ChannelReceive::Config channel;
  channel.remote_ssrc = config.rtp.remote_ssrc;
  channel.local_ssrc = config.rtp.local_ssrc;
  channel.nack_history_ms = config.rtp.nack.rtp_history_ms;
  channel.jitter_buffer_max_packets = config.jitter_buffer_max_packets;
  channel.jitter_buffer_fast_accelerate = config.jitter_buffer_fast_accelerate;
  channel.jitter_buffer_min_delay_ms = config.jitter_buffer_min_delay_ms;
  channel.decoder_map = config.decoder_map;
  channel.decoder_factory = config.decoder_factory;
  channel.rtcp_send_transport = config.rtcp_send_transport;
  channel.process_thread = deps.worker_thread;
  return channel;
}

}  // namespace

AudioReceiveStream::AudioReceiveStream(const webrtc::AudioReceiveStream::Config& config,
                                       const rtc::scoped_refptr<webrtc::AudioState>& audio_state,
                                       const CallStreamDependencies& deps)
    : config_(config), audio_state_(audio_state), deps_(deps) {
  channel_ = std::make_unique<voe::ChannelReceive>(ChannelConfig(config, deps));
  // Registration comes last: from then on the controller may call OnRtpPacket, which uses channel_
  // without a null check.
  RegisterWithDemuxer();
}

AudioReceiveStream::~AudioReceiveStream() {
  // Stop must run while the channel exists, because it takes the channel out of the mixer and
  // reads its statistics for the closing histogram. The registration then goes before the channel,
  // so that no packet is routed to a stream whose channel_ is already null.
  Stop();
  rtp_registration_.reset();
  channel_.reset();
}

void AudioReceiveStream::RegisterWithDemuxer() {
  // The old registration has to go first. An SSRC has one receiver at a time, so this stream's own
  // earlier entry would make CreateReceiver fail.
  rtp_registration_.reset();
  // Without a controller the stream stays unregistered and gets packets only from direct calls to
  // OnRtpPacket.
  if (deps_.receive_controller == nullptr) return;
  rtp_registration_ = deps_.receive_controller->CreateReceiver(
      config_.rtp.remote_ssrc, this, RtpHeaderExtensionMap(config_.rtp.extensions));
  // A failed registration does not undo the stream: it can still be started and queried, and
  // registered() returns false.
  if (rtp_registration_ == nullptr)
    RTC_LOG(LS_ERROR) << "SSRC " << config_.rtp.remote_ssrc << " already has a receiver";
}

void AudioReceiveStream::Reconfigure(const webrtc::AudioReceiveStream::Config& config) {
  // Compared before config_ is overwritten below; afterwards both sides would be equal and a
  // change would go unseen.
  const bool extensions_changed = config.rtp.extensions != config_.rtp.extensions;
  if (config.rtp.remote_ssrc != config_.rtp.remote_ssrc) {
    RTC_LOG(LS_WARNING) << "The remote SSRC of an audio receive stream cannot change";
  }
  // The SSRC is the key of the registration and of the channel, so the first one is kept and the
  // rest of the new config still applies. With 1111 in use and 2222 passed in, a warning is logged
  // and config_ ends up holding 1111.
  const uint32_t remote_ssrc = config_.rtp.remote_ssrc;
  config_ = config;
  config_.rtp.remote_ssrc = remote_ssrc;
  channel_->SetReceiveCodecs(config_.decoder_map);
  channel_->SetNackHistory(config_.rtp.nack.rtp_history_ms);
  channel_->SetMinimumPlayoutDelay(config_.jitter_buffer_min_delay_ms);
  // The extension map is built at registration, so new extensions take effect only by registering
  // again. Unchanged ones leave the registration alone, and packets keep flowing.
  if (extensions_changed) RegisterWithDemuxer();
}

void AudioReceiveStream::Start() {
  if (playing_) return;
  playing_ = true;
  // The channel is started before the mixer can pull from it, the reverse of the order in Stop.
  channel_->StartPlayout();
  if (audio_state_) audio_state_->AddReceivingStream(channel_.get());
}

void AudioReceiveStream::Stop() {
  if (!playing_) return;
  playing_ = false;
  // Out of the mixer first: the playout thread stops pulling this channel.
  if (audio_state_) audio_state_->RemoveReceivingStream(channel_.get());
  channel_->StopPlayout();
  // Reached once per Start, since a second Stop returns early. The observer is a raw pointer, so
  // it must stay valid until the stream has stopped or be cleared with
  // SetStatisticsObserver(nullptr) before then.
  if (statistics_observer_ != nullptr)
    statistics_observer_->OnReceiverHistogramsUpdated(HistogramText());
}

void AudioReceiveStream::SetGain(float gain) { channel_->SetChannelOutputVolumeScaling(gain); }

void AudioReceiveStream::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  channel_->SetFirstMediaFrameObserver(observer);
}

void AudioReceiveStream::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  // Kept here for the histogram text in Stop, and handed to the channel as well.
  statistics_observer_ = observer;
  channel_->SetStatisticsObserver(observer);
}

void AudioReceiveStream::OnRtpPacket(const RtpPacketReceived& packet) {
  channel_->OnRtpPacket(packet);
}

void AudioReceiveStream::DeliverRtcp(const uint8_t* packet, size_t length) {
  channel_->ReceivedRTCPPacket(packet, length);
}

webrtc::AudioReceiveStream::Stats AudioReceiveStream::GetStats() const {
  Stats stats;
  stats.remote_ssrc = config_.rtp.remote_ssrc;
  const voe::ChannelReceive::Stats channel = channel_->GetStats();
  stats.payload_bytes_rcvd = channel.payload_bytes_rcvd;
  stats.header_and_padding_bytes_rcvd = channel.header_and_padding_bytes_rcvd;
  stats.packets_rcvd = channel.packets_rcvd;
  stats.packets_lost = channel.packets_lost;
  stats.jitter_ms = channel.jitter_ms;
  // With no format reported by the channel, the codec name keeps its default.
  if (channel.format) stats.codec_name = channel.format->name;
  stats.codec_payload_type = channel.payload_type;
  stats.jitter_buffer_ms = channel.network.current_buffer_size_ms;
  stats.jitter_buffer_preferred_ms = channel.network.preferred_buffer_size_ms;
  stats.delay_estimate_ms = static_cast<uint32_t>(channel.current_delay_ms);
  stats.audio_level = channel.audio_level;
  stats.total_output_energy = channel.total_output_energy;
  stats.total_output_duration = channel.total_output_duration;
  stats.total_samples_received = channel.lifetime.total_samples_received;
  stats.concealed_samples = channel.lifetime.concealed_samples;
  stats.concealment_events = channel.lifetime.concealment_events;
  stats.late_packets_discarded = channel.lifetime.late_packets_discarded;
  stats.inserted_samples_for_deceleration = channel.lifetime.inserted_samples_for_deceleration;
  stats.removed_samples_for_acceleration = channel.lifetime.removed_samples_for_acceleration;
  stats.jitter_buffer_delay_ms = channel.lifetime.jitter_buffer_delay_ms;
  stats.jitter_buffer_emitted_count = channel.lifetime.jitter_buffer_emitted_count;
  stats.packets_recovered = channel.recovered_packets_rcvd;
  stats.decoding_calls_to_silence_generator = channel.decoding.calls_to_silence_generator;
  stats.decoding_calls_to_neteq = channel.decoding.calls_to_neteq;
  stats.decoding_normal = channel.decoding.decoded_normal;
  stats.decoding_plc = channel.decoding.decoded_plc;
  stats.decoding_cng = channel.decoding.decoded_cng;
  stats.decoding_plc_cng = channel.decoding.decoded_plc_cng;
  stats.decoding_muted_output = channel.decoding.decoded_muted_output;
  // The channel's rates are fixed point with 14 fractional bits, so 16384 means 1.0 and 4096
  // becomes 0.25.
  constexpr float kQ14 = 16384.0f;
  stats.expand_rate = channel.network.expand_rate / kQ14;
  stats.speech_expand_rate = channel.network.speech_expand_rate / kQ14;
  stats.accelerate_rate = channel.network.accelerate_rate / kQ14;
  stats.preemptive_expand_rate = channel.network.preemptive_rate / kQ14;
  stats.secondary_decoded_rate = channel.network.secondary_decoded_rate / kQ14;
  stats.nacks_sent = channel.nacks_sent;
  stats.retransmitted_packets_rcvd = channel.retransmitted_packets_rcvd;
  // The first test keeps the divisor above zero. A negative loss count, which RTP allows when
  // duplicates arrive, leaves the fraction at its default. With 95 packets received and 5 lost the
  // result is 5 / 100 = 0.05.
  if (stats.packets_rcvd + (stats.packets_lost > 0 ? stats.packets_lost : 0) > 0 &&
      stats.packets_lost >= 0)
    stats.fraction_lost = static_cast<float>(stats.packets_lost) /
                          static_cast<float>(stats.packets_rcvd + stats.packets_lost);
  return stats;
}

// Builds one "name value" line per figure from a fresh GetStats, so channel_ must still exist.
std::string AudioReceiveStream::HistogramText() const {
  const Stats stats = GetStats();
  std::ostringstream out;
  out << "WebRTC.Audio.Receiver.Ssrc " << stats.remote_ssrc << "\n"
      << "WebRTC.Audio.Receiver.PacketsReceived " << stats.packets_rcvd << "\n"
      << "WebRTC.Audio.Receiver.PacketsLost " << stats.packets_lost << "\n"
      << "WebRTC.Audio.Receiver.NacksSent " << stats.nacks_sent << "\n"
      << "WebRTC.Audio.Receiver.ConcealedSamples " << stats.concealed_samples << "\n"
      << "WebRTC.Audio.Receiver.ConcealmentEvents " << stats.concealment_events << "\n"
      << "WebRTC.Audio.Receiver.JitterBufferMs " << stats.jitter_buffer_ms << "\n"
      << "WebRTC.Audio.Receiver.AudioLevel " << stats.audio_level << "\n";
  return out.str();
}

}  // namespace internal
}  // namespace webrtc
