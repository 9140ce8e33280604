#include "pc/media_stats.h"

#include <algorithm>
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
    AddDouble(r.get(), Name::kAccelerateRate, st.accelerate_rate);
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
