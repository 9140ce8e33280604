/*
 * Sends one audio stream as RTP, either from captured blocks that it encodes or from frames an
 * external source has encoded already. Captured audio is fitted to the encoder's rate and channels
 * and gathers in the encoder until a packet is complete; external frames skip the encoder and have
 * only their timestamps converted. Both paths end in the same RTP sender, and capture is ignored
 * while an external source is set. Bitrate and loss reports flow back to tune the encoder. The
 * encoder, the sending flag and both timelines are used under encoder_lock_, while the first-frame
 * observer has a separate lock.
 */
#include "audio/channel_send.h"

#include <algorithm>
#include <utility>

#include "audio/audio_level.h"
#include "audio/remix_resample.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace voe {
namespace {

// Opus uses a 48000 Hz RTP clock whatever rate it encodes at. GetStats relies on the same figure
// to turn reported jitter into milliseconds.
constexpr int kOpusRtpClockRateHz = 48000;
// The shortest audio packet; the history holds this many per second of
// NACK history asked for.
constexpr int kMinPacketMs = 10;

}  // namespace

ChannelSend::ChannelSend(const Config& config) {
  ModuleRtpRtcpImpl::Configuration rtp;
  rtp.audio = true;
  rtp.local_media_ssrc = config.ssrc;
  rtp.cname = config.cname;
  rtp.mid = config.mid;
  rtp.rtp_clock_rate_hz = kOpusRtpClockRateHz;
  rtp.extensions = config.extensions;
  // Sized for the shortest packets, so longer ones are covered as well: 1000 ms of history gives
  // 100 entries. A history of 0 or less gives a size of 0.
  rtp.packet_history_size =
      config.nack_history_ms > 0 ? static_cast<size_t>(config.nack_history_ms / kMinPacketMs) : 0;
  rtp.outgoing_transport = config.transport;
  rtp.paced_sender = config.paced_sender;
  rtp.packet_router = config.packet_router;
  rtp.rtcp_observer = this;
  rtp.transport_feedback_observer = config.transport_feedback_observer;
  rtp.process_thread = config.process_thread;
  rtp.retransmission_rate_limiter = config.retransmission_rate_limiter;
  // FEC needs both an SSRC and a generator; with one of them absent neither is passed on.
  if (config.fec_ssrc && config.fec_generator != nullptr) {
    rtp.fec_ssrc = config.fec_ssrc;
    rtp.fec_generator = config.fec_generator;
  }
  rtp_rtcp_ = std::make_unique<ModuleRtpRtcpImpl>(rtp);
  rtp_sender_audio_ = std::make_unique<RTPSenderAudio>(rtp_rtcp_->RtpSender());
  // The callback captures this, so the destructor clears it. It keeps to observer_lock_, because
  // SendAudio is called with encoder_lock_ already held.
  rtp_sender_audio_->SetFirstPacketObserver([this] {
    MutexLock lock(&observer_lock_);
    if (first_frame_observer_ != nullptr) first_frame_observer_->OnSendFirstLocalAudioFrame();
  });
}

// The external source is detached first so that it stops delivering frames here, then sending ends
// while encoder and RTP module still exist.
ChannelSend::~ChannelSend() {
  SetExternalAudioEncodedDataSource(nullptr);
  StopSend();
  rtp_sender_audio_->SetFirstPacketObserver(nullptr);
}

// The level sums restart because they belong to a packet the old encoder had begun. rtp_timestamp_
// is left alone, so the RTP timeline runs on across a change of encoder. A bitrate allocated
// earlier is passed on at once instead of waiting for the next allocation. A null encoder is
// accepted and makes captured blocks be dropped.
void ChannelSend::SetEncoder(int payload_type, std::unique_ptr<AudioEncoder> encoder) {
  MutexLock lock(&encoder_lock_);
  encoder_ = std::move(encoder);
  payload_type_ = payload_type;
  sum_of_squares_ = 0.0;
  level_samples_ = 0;
  if (encoder_ && target_bitrate_bps_ > 0)
    encoder_->OnReceivedUplinkBandwidth(static_cast<int>(target_bitrate_bps_), std::nullopt);
}

// The modifier runs under encoder_lock_, so it must not call methods of this class that take that
// lock, nor keep the pointer, as SetEncoder may replace the encoder later. Without an encoder it
// is not called.
void ChannelSend::ModifyEncoder(const std::function<void(AudioEncoder*)>& modifier) {
  MutexLock lock(&encoder_lock_);
  if (encoder_) modifier(encoder_.get());
}

std::optional<int> ChannelSend::payload_type() const {
  MutexLock lock(&encoder_lock_);
  if (!encoder_) return std::nullopt;
  return payload_type_;
}

int ChannelSend::encoder_sample_rate_hz() const {
  MutexLock lock(&encoder_lock_);
  return encoder_ ? encoder_->SampleRateHz() : 0;
}

size_t ChannelSend::encoder_num_channels() const {
  MutexLock lock(&encoder_lock_);
  return encoder_ ? encoder_->NumChannels() : 0;
}

void ChannelSend::StartSend() {
  {
    MutexLock lock(&encoder_lock_);
    if (sending_) return;
    sending_ = true;
  }
  // Called after encoder_lock_ is released: the module has this object as its RTCP observer, and
  // OnReportBlocks takes that lock.
  rtp_rtcp_->SetSendingStatus(true);
}

void ChannelSend::StopSend() {
  {
    MutexLock lock(&encoder_lock_);
    if (!sending_) return;
    // Cleared before the module is told, so no further captured block is encoded while sending
    // shuts down.
    sending_ = false;
    // What is half-way through a packet belongs to no packet now.
    if (encoder_) encoder_->Reset();
  }
  rtp_rtcp_->SetSendingStatus(false);
}

bool ChannelSend::Sending() const {
  MutexLock lock(&encoder_lock_);
  return sending_;
}

// Muted capture is still encoded, as silence, so packets and timestamps go on. External frames do
// not look at this flag.
void ChannelSend::SetInputMute(bool muted) {
  MutexLock lock(&encoder_lock_);
  muted_ = muted;
}

void ChannelSend::ProcessAndEncodeAudio(std::unique_ptr<AudioFrame> frame) {
  if (frame == nullptr) return;
  MutexLock lock(&encoder_lock_);
  if (!sending_ || !encoder_) return;
  // The application's frames replace the capture: two encoders' timelines
  // on one SSRC would garble both at the receiver.
  if (external_source_ != nullptr) return;
  if (muted_) frame->Mute();
  const int rate = encoder_->SampleRateHz();
  const size_t channels = encoder_->NumChannels();
  // A block that already has the encoder's format goes in without a copy. The size must be 10 ms,
  // which at 48000 Hz is 480 samples per channel.
  if (frame->sample_rate_hz() == rate && frame->num_channels() == channels &&
      frame->samples_per_channel() == static_cast<size_t>(rate / 100)) {
    EncodeLocked(*frame);
    return;
  }
  if (!RemixAndResample(frame->data(), frame->samples_per_channel(), frame->num_channels(),
                        frame->sample_rate_hz(), rate, channels, &resampler_, &encoder_input_)) {
    RTC_LOG(LS_WARNING) << "Capture block of " << frame->samples_per_channel() << " at "
                        << frame->sample_rate_hz() << " Hz cannot feed the encoder";
    return;
  }
  EncodeLocked(encoder_input_);
}

// Needs encoder_lock_ held, an encoder present and 10 ms of audio in the encoder's format. The
// encoder may take several blocks before it yields a packet, so the level sums live in members and
// cover the whole packet: two mono blocks at 48000 Hz make 960 samples.
void ChannelSend::EncodeLocked(const AudioFrame& frame) {
  const int16_t* data = frame.data();
  const size_t total = frame.total_samples();
  for (size_t i = 0; i < total; ++i) sum_of_squares_ += static_cast<double>(data[i]) * data[i];
  level_samples_ += total;

  encoded_.clear();
  const uint32_t timestamp = rtp_timestamp_;
  // Moves on for each block, sent or not, so the clock keeps pace with the audio. At a 48000 Hz
  // RTP rate that is 480 per block, and the unsigned sum wraps round as RTP timestamps do.
  rtp_timestamp_ += static_cast<uint32_t>(encoder_->RtpTimestampRateHz() / 100);
  const AudioEncoder::EncodedInfo info = encoder_->Encode(timestamp, data, total, &encoded_);
  // Returning here leaves the level sums standing for the next block to add to.
  if (info.encoded_bytes == 0 && !info.send_even_if_empty) return;  // mid-packet

  const uint8_t level = RmsDbov(sum_of_squares_, level_samples_);
  sum_of_squares_ = 0.0;
  level_samples_ = 0;
  const AudioFrameType type = encoded_.empty()
                                  ? AudioFrameType::kEmptyFrame
                                  : (info.speech ? AudioFrameType::kAudioFrameSpeech
                                                 : AudioFrameType::kAudioFrameCN);
  // Set before SendAudio so that the level is in place for the packet it was measured on.
  rtp_sender_audio_->SetAudioLevel(level);
  // The packet takes the encoder's timestamp, not the local one: for a packet built from blocks at
  // 0 and 480, the local value is 480 though the audio starts at 0.
  if (!rtp_sender_audio_->SendAudio(type, payload_type_, info.encoded_timestamp, encoded_.data(),
                                    encoded_.size(), rtc::TimeMillis())) {
    RTC_LOG(LS_VERBOSE) << "Audio packet of " << encoded_.size() << " bytes not sent";
  }
}

// The swap is done under the lock, but sinks are changed outside it, since a source may hold its
// own lock while its delivery waits for encoder_lock_. The old source is left before the new one
// is joined. Setting the same source again adds no second sink, yet still restarts the timestamp
// mapping.
void ChannelSend::SetExternalAudioEncodedDataSource(ExternalAudioEncodedDataSource* source) {
  ExternalAudioEncodedDataSource* previous;
  {
    MutexLock lock(&encoder_lock_);
    previous = external_source_;
    external_source_ = source;
    external_first_frame_ = true;
  }
  // Outside the lock: the source may be delivering a frame right now.
  if (previous != nullptr && previous != source) {
    RTC_LOG(LS_ERROR) << "remove sink(AudioCodingModuleImpl) from external audio encoded data "
                         "source["
                      << previous << "]";
    previous->RemoveSink(this);
  }
  if (source != nullptr && source != previous) {
    RTC_LOG(LS_ERROR) << "add sink(AudioCodingModuleImpl) for external audio encoded data source["
                      << source << "]";
    source->AddSink(this);
  }
}

void ChannelSend::OnExternalAudioEncodedData(const ExternalEncodedAudioFrame& frame) {
  MutexLock lock(&encoder_lock_);
  // Nothing is encoded here, but the encoder supplies the sample rate and RTP rate for the
  // conversion below.
  if (!encoder_) return;
  uint32_t rtp_timestamp = frame.timestamp;
  // The first frame keeps its own timestamp and later ones are placed relative to the frame
  // before. Unsigned subtraction survives a wrap: from 4294967200 to 224 is 320 samples, which at
  // 16000 Hz with a 48000 Hz RTP clock becomes 960. The product is formed in 64 bits so that it
  // cannot overflow.
  if (!external_first_frame_) {
    // The frame's samples at the encoder's rate, in the RTP clock.
    const int64_t elapsed = static_cast<uint32_t>(frame.timestamp - external_last_timestamp_);
    const int sample_rate = std::max(1, encoder_->SampleRateHz());
    rtp_timestamp = external_last_rtp_timestamp_ +
                    static_cast<uint32_t>(elapsed * encoder_->RtpTimestampRateHz() / sample_rate);
  }
  // Recorded before the payload type check and the send, so a frame that does not go out still
  // moves the timeline.
  external_first_frame_ = false;
  external_last_timestamp_ = frame.timestamp;
  external_last_rtp_timestamp_ = rtp_timestamp;
  const bool empty = frame.data == nullptr || frame.size == 0;
  // The negotiated payload type of the stream, as for encoded capture.
  const int payload_type = empty ? external_last_payload_type_ : payload_type_;
  // An empty frame reuses the type of the last external frame, and a negative value means there is
  // none to use.
  if (payload_type < 0) return;
  const AudioFrameType type = empty ? AudioFrameType::kEmptyFrame
                                    : AudioFrameType::kAudioFrameSpeech;
  if (!rtp_sender_audio_->SendAudio(type, static_cast<int8_t>(payload_type), rtp_timestamp,
                                    frame.data, empty ? 0 : frame.size, rtc::TimeMillis())) {
    RTC_LOG(LS_VERBOSE) << "Pre-encoded audio packet of " << frame.size << " bytes not sent";
  }
  external_last_payload_type_ = payload_type;
}

void ChannelSend::ReceivedRTCPPacket(const uint8_t* data, size_t length) {
  rtp_rtcp_->IncomingRtcpPacket(data, length);
}

void ChannelSend::OnBitrateAllocation(int64_t target_bitrate_bps, double packet_loss_ratio,
                                      int64_t rtt_ms) {
  (void)rtt_ms;
  MutexLock lock(&encoder_lock_);
  // Stored even without an encoder, for SetEncoder to hand on. Values of 0 or less show up in the
  // stats but are not given to the encoder.
  target_bitrate_bps_ = target_bitrate_bps;
  if (!encoder_ || target_bitrate_bps <= 0) return;
  encoder_->OnReceivedUplinkBandwidth(static_cast<int>(target_bitrate_bps), std::nullopt);
  encoder_->OnReceivedUplinkPacketLossFraction(static_cast<float>(packet_loss_ratio));
}

void ChannelSend::OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t) {
  const uint32_t ssrc = rtp_rtcp_->SSRC();
  for (const rtcp::ReportBlock& block : blocks) {
    // A report may carry blocks about other streams, whose loss must not steer this encoder.
    if (block.source_ssrc() != ssrc) continue;
    MutexLock lock(&encoder_lock_);
    // The loss field is a fraction of 256, so 64 means 0.25.
    if (encoder_)
      encoder_->OnReceivedUplinkPacketLossFraction(block.fraction_lost() / 256.0f);
  }
}

void ChannelSend::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  MutexLock lock(&observer_lock_);
  first_frame_observer_ = observer;
}

ChannelSend::Stats ChannelSend::GetStats() const {
  Stats stats;
  const ModuleRtpRtcpImpl::Stats rtp = rtp_rtcp_->GetStats();
  // Retransmissions are included here, while FEC and padding packets are not.
  stats.packets_sent = static_cast<uint32_t>(rtp.media.packets + rtp.retransmitted.packets);
  stats.retransmitted_packets_sent = static_cast<uint32_t>(rtp.retransmitted.packets);
  stats.retransmitted_bytes_sent = rtp.retransmitted.bytes;
  stats.fec_packets_sent = static_cast<uint32_t>(rtp.fec.packets);
  const int64_t all_bytes = rtp.media.bytes + rtp.retransmitted.bytes + rtp.padding.bytes;
  // Reckons 12 bytes, the fixed RTP header, for each packet. With 100 media packets of 17200 bytes
  // in all and nothing else sent, headers come to 1200 and payload to 16000.
  const int64_t headers = static_cast<int64_t>(12 * (rtp.media.packets + rtp.retransmitted.packets +
                                                     rtp.padding.packets));
  stats.payload_bytes_sent = std::max<int64_t>(0, rtp.media.bytes - 12 * int64_t(rtp.media.packets));
  stats.header_and_padding_bytes_sent = std::min(all_bytes, headers + rtp.padding.bytes);
  stats.nacks_received = rtp.nack_packets_received;
  if (rtp.rtt_ms) stats.rtt_ms = *rtp.rtt_ms;
  // Until a report block has come in, loss and jitter keep their defaults.
  if (rtp.last_report_block) {
    const rtcp::ReportBlock& block = rtp.last_report_block->block;
    stats.packets_lost = block.cumulative_lost();
    stats.fraction_lost = block.fraction_lost() / 256.0f;
    stats.jitter_ms = static_cast<int32_t>(block.jitter() / (kOpusRtpClockRateHz / 1000));
  }
  // Taken after the module has been read, so its calls are not made with encoder_lock_ held.
  MutexLock lock(&encoder_lock_);
  stats.target_bitrate_bps = target_bitrate_bps_;
  return stats;
}

}  // namespace voe
}  // namespace webrtc
