#include "pc/media_stats.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <sstream>
#include <string>

namespace webrtc {

namespace {

using Name = StatsValueName;

std::unique_ptr<StatsReport> NewSsrcReport(uint32_t ssrc, bool send, const char* media,
                                           int64_t timestamp_ms) {
  auto r = std::make_unique<StatsReport>(
      StatsReport::kStatsReportTypeSsrc,
      "ssrc_" + std::to_string(ssrc) + (send ? "_send" : "_recv"), timestamp_ms);
  r->AddString(Name::kMediaType, media);
  r->AddString(Name::kSsrc, std::to_string(ssrc));
  return r;
}

void AddDouble(StatsReport* r, const char* name, double value) {
  std::ostringstream s;
  s.precision(9);
  s << value;
  r->AddString(name, s.str());
}

// Negative counts mean "not known yet" upstream; readers want numbers.
int64_t Known(int64_t v) { return std::max<int64_t>(v, 0); }

// Counters above what an int64 holds would read as negative.
int64_t Clamped(uint64_t v) {
  return static_cast<int64_t>(std::min<uint64_t>(v, std::numeric_limits<int64_t>::max()));
}

// The capture processing's values, each only when its part is on and has
// measured something.
void AddProcessingStats(StatsReport* r, const AudioProcessingStats& apm) {
  if (apm.delay_ms) r->AddInt64(Name::kEchoDelay, *apm.delay_ms);
  if (apm.echo_return_loss) AddDouble(r, Name::kEchoReturnLoss, *apm.echo_return_loss);
  if (apm.echo_return_loss_enhancement)
    AddDouble(r, Name::kEchoReturnLossEnhancement, *apm.echo_return_loss_enhancement);
  if (apm.residual_echo_likelihood)
    AddDouble(r, Name::kResidualEchoLikelihood, *apm.residual_echo_likelihood);
  if (apm.residual_echo_likelihood_recent_max)
    AddDouble(r, Name::kResidualEchoLikelihoodRecentMax, *apm.residual_echo_likelihood_recent_max);
  if (apm.typing_noise_detected) r->AddBoolean(Name::kTypingNoiseState, *apm.typing_noise_detected);
  if (apm.voice_detected) r->AddBoolean(Name::kTypingVoiceDetected, *apm.voice_detected);
  const std::pair<const char*, const std::optional<int32_t>*> counters[] = {
      {Name::kEchoGainChangeCount, &apm.gain_change_count},
      {Name::kEchoDelayChangeCount, &apm.delay_nlms_change_count},
      {Name::kEchoRenderOverrunCount, &apm.bufferflush_overrun_change_count},
      {Name::kEchoRenderUnderrunCount, &apm.buffer_underrun_change_count},
      {Name::kEchoCaptureSaturationCount, &apm.capture_signal_saturation_count},
      {Name::kEchoCoarseFilterCount, &apm.use_coarse_filter_count},
  };
  for (const auto& [name, value] : counters) {
    if (value->has_value()) r->AddInt64(name, Known(**value));
  }
}

}  // namespace

void AppendVoiceStats(const cricket::VoiceMediaInfo& info, int64_t timestamp_ms,
                      std::vector<std::unique_ptr<StatsReport>>* reports) {
  for (const cricket::VoiceSenderInfo& s : info.senders) {
    const AudioSendStream::Stats& st = s.stats;
    auto r = NewSsrcReport(s.ssrc, true, "audio", timestamp_ms);
    r->AddInt64(Name::kBytesSent, st.payload_bytes_sent + st.header_and_padding_bytes_sent);
    r->AddInt64(Name::kPacketsSent, st.packets_sent);
    r->AddInt64(Name::kZelkMediaPacketsSent,
                st.packets_sent >= st.retransmitted_packets_sent
                    ? st.packets_sent - st.retransmitted_packets_sent
                    : 0);
    r->AddInt64(Name::kPacketsLost, Known(st.packets_lost));
    r->AddInt64(Name::kRtt, Known(st.rtt_ms));
    r->AddInt64(Name::kJitterReceived, Known(st.jitter_ms));
    r->AddInt64(Name::kAudioInputLevel, st.audio_level);
    AddDouble(r.get(), Name::kTotalAudioEnergy, st.total_input_energy);
    AddDouble(r.get(), Name::kTotalSamplesDuration, st.total_input_duration);
    r->AddInt64(Name::kNacksReceived, st.nacks_received);
    if (!st.codec_name.empty()) r->AddString(Name::kCodecName, st.codec_name);
    if (!st.fec_stats.empty()) r->AddString(Name::kZelkAudioSendFecCounter, st.fec_stats);
    AddProcessingStats(r.get(), st.apm_statistics);
    reports->push_back(std::move(r));
  }
  for (const cricket::VoiceReceiverInfo& v : info.receivers) {
    const AudioReceiveStream::Stats& st = v.stats;
    auto r = NewSsrcReport(v.ssrc, false, "audio", timestamp_ms);
    r->AddInt64(Name::kBytesReceived, st.payload_bytes_rcvd + st.header_and_padding_bytes_rcvd);
    r->AddInt64(Name::kPacketsReceived, st.packets_rcvd);
    r->AddInt64(Name::kPacketsLost, Known(st.packets_lost));
    r->AddInt64(Name::kJitterReceived, Known(st.jitter_ms));
    r->AddInt64(Name::kJitterBufferMs, st.jitter_buffer_ms);
    r->AddInt64(Name::kCurrentDelayMs, st.delay_estimate_ms);
    r->AddInt64(Name::kAudioOutputLevel, Known(st.audio_level));
    AddDouble(r.get(), Name::kTotalAudioEnergy, st.total_output_energy);
    AddDouble(r.get(), Name::kTotalSamplesDuration, st.total_output_duration);
    r->AddInt64(Name::kTotalSamplesReceived, static_cast<int64_t>(st.total_samples_received));
    r->AddInt64(Name::kConcealedSamples, static_cast<int64_t>(st.concealed_samples));
    r->AddInt64(Name::kConcealmentEvents, static_cast<int64_t>(st.concealment_events));
    r->AddInt64(Name::kInsertedSamplesForDeceleration,
                Clamped(st.inserted_samples_for_deceleration));
    r->AddInt64(Name::kRemovedSamplesForAcceleration, Clamped(st.removed_samples_for_acceleration));
    // Milliseconds summed over the samples played; the reader divides by
    // the emitted count for the average.
    r->AddInt64(Name::kJitterBufferDelay, Clamped(st.jitter_buffer_delay_ms));
    r->AddInt64(Name::kZelkJitterBufferEmittedCount, Clamped(st.jitter_buffer_emitted_count));
    r->AddInt64(Name::kZelkPacketsRecovered, Clamped(st.packets_recovered));
    const std::pair<const char*, int> decoding[] = {
        {Name::kDecodingCTSG, st.decoding_calls_to_silence_generator},
        {Name::kDecodingCTN, st.decoding_calls_to_neteq},
        {Name::kDecodingNormal, st.decoding_normal},
        {Name::kDecodingPLC, st.decoding_plc},
        {Name::kDecodingCNG, st.decoding_cng},
        {Name::kDecodingPLCCNG, st.decoding_plc_cng},
        {Name::kDecodingMutedOutput, st.decoding_muted_output},
    };
    for (const auto& [name, value] : decoding) r->AddInt64(name, Known(value));
    AddDouble(r.get(), Name::kAccelerateRate, st.accelerate_rate);
    AddDouble(r.get(), Name::kExpandRate, st.expand_rate);
    AddDouble(r.get(), Name::kSpeechExpandRate, st.speech_expand_rate);
    AddDouble(r.get(), Name::kPreemptiveExpandRate, st.preemptive_expand_rate);
    AddDouble(r.get(), Name::kSecondaryDecodedRate, st.secondary_decoded_rate);
    r->AddInt64(Name::kNacksSent, st.nacks_sent);
    if (!st.codec_name.empty()) r->AddString(Name::kCodecName, st.codec_name);
    if (!st.fec_stats.empty()) r->AddString(Name::kZelkAudioRecvFecCounter, st.fec_stats);
    reports->push_back(std::move(r));
  }
}

void AppendVideoStats(const cricket::VideoMediaInfo& info, int available_send_bps,
                      int64_t timestamp_ms, std::vector<std::unique_ptr<StatsReport>>* reports) {
  for (const cricket::VideoSenderInfo& s : info.senders) {
    if (s.ssrcs.empty()) continue;
    const VideoSendStream::Stats& st = s.stats;
    auto r = NewSsrcReport(s.ssrcs[0], true, "video", timestamp_ms);
    int64_t bytes = 0, packets = 0, media_packets = 0, lost = 0, rtt = -1;
    int64_t nacks = 0, plis = 0, firs = 0, nack_bps = 0;
    int width = 0, height = 0;
    for (const auto& [ssrc, sub] : st.substreams) {
      // RTX and FEC substreams count in the bytes; the media ones carry
      // the picture and the losses.
      bytes += sub.payload_bytes_sent + sub.header_and_padding_bytes_sent;
      packets += sub.packets_sent;
      nack_bps += sub.retransmit_bitrate_bps;
      if (sub.type != VideoSendStream::StreamStats::StreamType::kMedia) continue;
      int64_t repairs = int64_t{sub.retransmitted_packets_sent} + sub.fec_packets_sent;
      media_packets += std::max<int64_t>(0, int64_t{sub.packets_sent} - repairs);
      lost += Known(sub.packets_lost);
      if (sub.rtt_ms >= 0 && (rtt < 0 || sub.rtt_ms > rtt)) rtt = sub.rtt_ms;
      nacks += sub.nacks_received;
      plis += sub.plis_received;
      firs += sub.firs_received;
      if (sub.width * sub.height > width * height) {
        width = sub.width;
        height = sub.height;
      }
    }
    r->AddInt64(Name::kBytesSent, bytes);
    r->AddInt64(Name::kPacketsSent, packets);
    r->AddInt64(Name::kZelkMediaPacketsSent, media_packets);
    r->AddInt64(Name::kPacketsLost, lost);
    r->AddInt64(Name::kRtt, Known(rtt));
    r->AddInt64(Name::kNacksReceived, nacks);
    r->AddInt64(Name::kPlisReceived, plis);
    r->AddInt64(Name::kFirsReceived, firs);
    r->AddInt64(Name::kFrameWidthSent, width);
    r->AddInt64(Name::kFrameHeightSent, height);
    r->AddInt64(Name::kFrameRateInput, st.input_frame_rate);
    r->AddInt64(Name::kFrameRateSent, st.encode_frame_rate);
    r->AddInt64(Name::kEncodeUsagePercent, st.encode_usage_percent);
    r->AddInt64(Name::kFramesEncoded, st.frames_encoded);
    r->AddInt64(Name::kZelkSendKeyFramesCount, st.key_frames_sent);
    r->AddInt64(Name::kHugeFramesSent, st.huge_frames_sent);
    r->AddInt64(Name::kZelkVideoFecSendBitrate, st.fec_bitrate_bps);
    r->AddInt64(Name::kZelkVideoNackSendBitrate, nack_bps);
    r->AddInt64(Name::kZelkTccSendAvailableBitrate, available_send_bps);
    r->AddInt64(Name::kZelkVideoNegoExpectBitrate, st.target_media_bitrate_bps);
    if (!st.encoder_implementation_name.empty()) {
      r->AddString(Name::kCodecName, st.encoder_implementation_name);
    }
    if (!st.fec_stats.empty()) r->AddString(Name::kZelkVideoSendFecCounter, st.fec_stats);
    reports->push_back(std::move(r));
  }
  for (const cricket::VideoReceiverInfo& v : info.receivers) {
    const VideoReceiveStream::Stats& st = v.stats;
    auto r = NewSsrcReport(v.ssrc, false, "video", timestamp_ms);
    r->AddInt64(Name::kBytesReceived, st.payload_bytes_rcvd + st.header_and_padding_bytes_rcvd);
    r->AddInt64(Name::kPacketsReceived, st.packets_rcvd);
    r->AddInt64(Name::kPacketsLost, Known(st.packets_lost));
    r->AddInt64(Name::kFrameWidthReceived, st.width);
    r->AddInt64(Name::kFrameHeightReceived, st.height);
    r->AddInt64(Name::kFrameRateReceived, st.network_frame_rate);
    r->AddInt64(Name::kFrameRateDecoded, st.decode_frame_rate);
    r->AddInt64(Name::kFrameRateOutput, st.render_frame_rate);
    r->AddInt64(Name::kFramesDecoded, st.frames_decoded);
    r->AddInt64(Name::kCurrentDelayMs, st.current_delay_ms);
    r->AddInt64(Name::kTargetDelayMs, st.target_delay_ms);
    r->AddInt64(Name::kJitterBufferMs, st.jitter_buffer_ms);
    r->AddInt64(Name::kRenderDelayMs, st.render_delay_ms);
    r->AddInt64(Name::kNacksSent, st.nacks_sent);
    r->AddInt64(Name::kPlisSent, st.plis_sent);
    r->AddInt64(Name::kFirsSent, st.firs_sent);
    r->AddInt64(Name::kZelkRecvKeyFramesCount, st.key_frames_decoded);
    r->AddInt64(Name::kZelkFrameRatePreDecoded, st.pre_decode_frame_rate);
    r->AddInt64(Name::kInterframeDelayMax, st.interframe_delay_max_ms);
    r->AddInt64(Name::kFreezeCount, st.freeze_count);
    r->AddInt64(Name::kTotalFreezesDuration, Clamped(st.total_freezes_duration_ms));
    r->AddInt64(Name::kJitterBufferDelay, Clamped(st.jitter_buffer_delay_ms));
    r->AddInt64(Name::kZelkJitterBufferEmittedCount, Clamped(st.jitter_buffer_emitted_count));
    r->AddInt64(Name::kZelkPacketsRecovered, st.packets_recovered);
    // RTP timestamp units of the 90 kHz video clock, in ms as for audio.
    r->AddInt64(Name::kJitterReceived, st.jitter / 90);
    r->AddInt64(Name::kRtt, Known(st.rtt_ms));
    if (!st.decoder_implementation_name.empty()) {
      r->AddString(Name::kCodecName, st.decoder_implementation_name);
    }
    if (!st.fec_stats.empty()) r->AddString(Name::kZelkVideoRecvFecCounter, st.fec_stats);
    reports->push_back(std::move(r));
  }
}

void AppendBandwidthStats(const Call::Stats& call, const std::vector<cricket::VideoMediaInfo>& video,
                          int64_t timestamp_ms, std::vector<std::unique_ptr<StatsReport>>* reports) {
  auto r = std::make_unique<StatsReport>(StatsReport::kStatsReportTypeBwe, "bweforvideo",
                                         timestamp_ms);
  int64_t transmit = 0, retransmit = 0, target = 0;
  for (const cricket::VideoMediaInfo& info : video) {
    for (const cricket::VideoSenderInfo& s : info.senders) {
      target += s.stats.target_media_bitrate_bps;
      for (const auto& [ssrc, sub] : s.stats.substreams) {
        transmit += sub.total_bitrate_bps;
        retransmit += sub.retransmit_bitrate_bps;
      }
    }
  }
  r->AddInt64(Name::kAvailableSendBandwidth, call.send_bandwidth_bps);
  r->AddInt64(Name::kAvailableReceiveBandwidth, call.recv_bandwidth_bps);
  r->AddInt64(Name::kTransmitBitrate, transmit);
  r->AddInt64(Name::kRetransmitBitrate, retransmit);
  r->AddInt64(Name::kTargetEncBitrate, target);
  reports->push_back(std::move(r));
}

}  // namespace webrtc
