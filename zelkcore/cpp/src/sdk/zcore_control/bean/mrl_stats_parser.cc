#include <cstdlib>
#include <cerrno>
#include <string>

#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;

// SSRC counters kept under their own names, per medium.
constexpr const char* kIntCounters[] = {
    Name::kPacketsSent, Name::kBytesSent, Name::kPacketsReceived, Name::kBytesReceived,
    Name::kConcealedSamples, Name::kConcealmentEvents, Name::kInsertedSamplesForDeceleration,
    Name::kRemovedSamplesForAcceleration, Name::kTotalSamplesReceived, Name::kJitterBufferDelay,
    Name::kFramesDecoded, Name::kFramesEncoded, Name::kCurrentDelayMs, Name::kJitterBufferMs,
    Name::kRenderDelayMs, Name::kTargetDelayMs, Name::kNacksReceived, Name::kNacksSent,
    Name::kPlisReceived, Name::kPlisSent, Name::kFirsReceived, Name::kFirsSent,
    Name::kEncodeUsagePercent, Name::kFrameRateInput, Name::kFrameRateDecoded,
    Name::kFrameRateOutput, Name::kInterframeDelayMax, Name::kHugeFramesSent,
    Name::kDecodingPLC, Name::kDecodingPLCCNG, Name::kZelkJitterBufferEmittedCount,
    Name::kZelkPacketsRecovered, Name::kZelkSendKeyFramesCount, Name::kZelkRecvKeyFramesCount,
    Name::kZelkFrameRatePreDecoded,
};
constexpr const char* kRealCounters[] = {
    Name::kJitterReceived, Name::kRtt, Name::kTotalAudioEnergy, Name::kTotalSamplesDuration,
    Name::kAccelerateRate,
};
// Bandwidth values kept as video counters.
constexpr const char* kBandwidthCounters[] = {
    Name::kAvailableSendBandwidth, Name::kAvailableReceiveBandwidth, Name::kRetransmitBitrate,
    Name::kTransmitBitrate, Name::kTargetEncBitrate,
};

bool ReadInt(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == 0 && end && *end == '\0') {
    *out = v;
    return true;
  }
  // A counter written as a real still reads, cut to an integer.
  errno = 0;
  double d = std::strtod(text.c_str(), &end);
  if (errno != 0 || !end || *end != '\0') return false;
  *out = static_cast<int64_t>(d);
  return true;
}

bool ReadReal(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  if (errno != 0 || !end || *end != '\0') return false;
  *out = d;
  return true;
}

template <typename T>
void ReadIntInto(const webrtc::StatsReport& r, const char* name, T* out) {
  const std::string* v = r.FindValue(name);
  int64_t n;
  if (v && ReadInt(*v, &n)) *out = static_cast<T>(n);
}

void ReadRealInto(const webrtc::StatsReport& r, const char* name, double* out) {
  const std::string* v = r.FindValue(name);
  double d;
  if (v && ReadReal(*v, &d)) *out = d;
}

void ReadBoolInto(const webrtc::StatsReport& r, const char* name, bool* out) {
  const std::string* v = r.FindValue(name);
  if (v && (*v == "true" || *v == "false")) *out = *v == "true";
}

std::string Text(const webrtc::StatsReport& r, const char* name) {
  const std::string* v = r.FindValue(name);
  return v ? *v : std::string();
}

void ParsePair(const webrtc::StatsReport& r, MrlStatsSnapshot* out) {
  if (Text(r, Name::kActiveConnection) != "true") return;
  MrlStatsTransport t;
  t.ip = Text(r, Name::kRemoteAddress);
  t.type = Text(r, Name::kTransportType);
  t.local_ip = Text(r, Name::kLocalAddress);
  t.local_candidate_type = Text(r, Name::kLocalCandidateType);
  t.remote_candidate_type = Text(r, Name::kRemoteCandidateType);
  ReadIntInto(r, Name::kRtt, &t.rtt);
  out->transport.push_back(std::move(t));
}

void ParseLocalCandidate(const webrtc::StatsReport& r, MrlStatsSnapshot* out) {
  MrlStatsLocalCandidate c;
  c.address = Text(r, Name::kCandidateIPAddress);
  c.port = Text(r, Name::kCandidatePortNumber);
  c.transport = Text(r, Name::kCandidateTransportType);
  c.network_type = Text(r, Name::kCandidateNetworkType);
  out->local_candidates.push_back(std::move(c));
}

void ParseBandwidth(const webrtc::StatsReport& r, MrlStatsSnapshot* out) {
  ReadIntInto(r, Name::kAvailableSendBandwidth, &out->bandwidth_upload);
  ReadIntInto(r, Name::kAvailableReceiveBandwidth, &out->bandwidth_download);
  for (const char* name : kBandwidthCounters) {
    int64_t n;
    const std::string* v = r.FindValue(name);
    if (v && ReadInt(*v, &n)) out->video.ints[name] = n;
  }
}

void ParseApm(const webrtc::StatsReport& r, MrlStatsApm* apm) {
  ReadIntInto(r, Name::kEchoDelay, &apm->delay_ms);
  ReadRealInto(r, Name::kEchoReturnLoss, &apm->echo_return_loss);
  ReadRealInto(r, Name::kEchoReturnLossEnhancement, &apm->echo_return_loss_enhancement);
  ReadRealInto(r, Name::kResidualEchoLikelihood, &apm->residual_echo_likelihood);
  ReadRealInto(r, Name::kResidualEchoLikelihoodRecentMax,
               &apm->residual_echo_likelihood_recent_max);
  ReadBoolInto(r, Name::kTypingNoiseState, &apm->typing_noise_detected);
  ReadBoolInto(r, Name::kTypingVoiceDetected, &apm->voice_detected);
  ReadIntInto(r, Name::kEchoGainChangeCount, &apm->gain_change_count);
  ReadIntInto(r, Name::kEchoDelayChangeCount, &apm->delay_nlms_change_count);
  ReadIntInto(r, Name::kEchoRenderOverrunCount, &apm->bufferflush_overrun_change_count);
  ReadIntInto(r, Name::kEchoRenderUnderrunCount, &apm->buffer_underrun_change_count);
  ReadIntInto(r, Name::kEchoCaptureSaturationCount, &apm->capture_signal_saturation_count);
  ReadIntInto(r, Name::kEchoCoarseFilterCount, &apm->use_coarse_filter_count);
}

void ParseQos(const webrtc::StatsReport& r, MrlStatsQos* qos) {
  ReadIntInto(r, Name::kZelkRelativeDelayMs, &qos->relative_delay_ms);
  ReadIntInto(r, Name::kZelkVideoFecSendBitrate, &qos->video_send_fec_bitrate);
  ReadIntInto(r, Name::kZelkVideoNackSendBitrate, &qos->video_send_nack_bitrate);
  ReadIntInto(r, Name::kZelkTccSendAvailableBitrate, &qos->available_bitrate);
  ReadIntInto(r, Name::kZelkVideoNegoExpectBitrate, &qos->video_nego_expect_bitrate);
  if (const std::string* v = r.FindValue(Name::kZelkVideoSendFecCounter)) qos->send_fec_text = *v;
  if (const std::string* v = r.FindValue(Name::kZelkVideoRecvFecCounter)) {
    qos->video_recv_fec_text = *v;
  }
  if (const std::string* v = r.FindValue(Name::kZelkAudioRecvFecCounter)) {
    qos->audio_recv_fec_text = *v;
  }
}

void ParseSsrc(const webrtc::StatsReport& r, MrlStatsSnapshot* out) {
  const bool push = r.id.find("send") != std::string::npos;
  const bool pull = r.id.find("recv") != std::string::npos;
  if (r.id.find("ssrc") == std::string::npos || (!push && !pull)) return;
  const std::string* media_type = r.FindValue(Name::kMediaType);
  const bool audio =
      !media_type || (media_type->size() >= 5 &&
                      media_type->compare(media_type->size() - 5, 5, "audio") == 0);
  bool carries_bytes = false;
  for (const char* name : {Name::kBytesSent, Name::kBytesReceived}) {
    const std::string* v = r.FindValue(name);
    if (v && *v != "0") carries_bytes = true;
  }
  if (!carries_bytes) return;
  out->push = push;
  out->packet_loss.last_push = push;

  MrlMediaCounters& counters = audio ? out->audio : out->video;
  for (const char* name : kIntCounters) {
    const std::string* v = r.FindValue(name);
    int64_t n;
    if (v && ReadInt(*v, &n)) counters.ints[name] = n;
  }
  for (const char* name : kRealCounters) {
    const std::string* v = r.FindValue(name);
    double d;
    if (v && ReadReal(*v, &d)) counters.reals[name] = d;
  }
  for (const char* name : {Name::kAudioInputLevel, Name::kAudioOutputLevel}) {
    const std::string* v = r.FindValue(name);
    double d;
    if (v && ReadReal(*v, &d)) {
      out->audio_level = d / 32767;
      out->audio_levels.push_back(out->audio_level);
    }
  }
  if (const std::string* v = r.FindValue(Name::kPacketsLost)) {
    int64_t n;
    if (ReadInt(*v, &n)) {
      if (n < 0) n = 0;
      MrlStatsPacketLoss& l = out->packet_loss;
      (audio ? (push ? l.audio_send_lost : l.audio_recv_lost)
             : (push ? l.video_send_lost : l.video_recv_lost)) = n;
    }
  }
  ReadIntInto(r, Name::kFrameRateSent, &out->framerate);
  ReadIntInto(r, Name::kFrameRateReceived, &out->framerate);
  ReadIntInto(r, Name::kFrameWidthSent, &out->width);
  ReadIntInto(r, Name::kFrameWidthReceived, &out->width);
  ReadIntInto(r, Name::kFrameHeightSent, &out->height);
  ReadIntInto(r, Name::kFrameHeightReceived, &out->height);
  ParseApm(r, &out->apm);
  ParseQos(r, &out->qos);
  if (const std::string* v = r.FindValue(Name::kZelkMediaPacketsSent)) {
    int64_t n;
    if (ReadInt(*v, &n)) counters.ints[Name::kZelkMediaPacketsSent] += n;
  }
}

}  // namespace

rtc::scoped_refptr<MrlStatsSnapshot> MrlStatsSnapshot::Create() {
  return rtc::scoped_refptr<MrlStatsSnapshot>(new rtc::RefCountedObject<MrlStatsSnapshot>());
}

void ParseStatsReport(const webrtc::StatsReports& reports, MrlStatsSnapshot* out) {
  for (const webrtc::StatsReport* r : reports) {
    if (!r) continue;
    switch (r->type) {
      case webrtc::StatsReport::kStatsReportTypeCandidatePair:
        ParsePair(*r, out);
        break;
      case webrtc::StatsReport::kStatsReportTypeIceLocalCandidate:
        ParseLocalCandidate(*r, out);
        break;
      case webrtc::StatsReport::kStatsReportTypeBwe:
        ParseBandwidth(*r, out);
        break;
      case webrtc::StatsReport::kStatsReportTypeSsrc:
        ParseSsrc(*r, out);
        break;
      default:
        break;
    }
  }
}

}  // namespace zelk
