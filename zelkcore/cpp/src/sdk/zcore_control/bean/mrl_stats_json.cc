#include "sdk/zcore_control/bean/mrl_stats_json.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/bean/mrl_stats_rates.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;

Json::Value I(double v) { return Json::Value(static_cast<Json::Int64>(v)); }
Json::Value I64(int64_t v) { return Json::Value(static_cast<Json::Int64>(v)); }

void Ints(const MrlMediaCounters& c, Json::Value* out, std::initializer_list<const char*> names) {
  for (const char* n : names) (*out)[n] = I64(c.Int(n));
}

void Reals(const MrlMediaCounters& c, Json::Value* out, std::initializer_list<const char*> names) {
  for (const char* n : names) (*out)[n] = c.Real(n);
}

double AvgJitterBufferDelay(const MrlMediaCounters& c) {
  const int64_t count = c.Int(Name::kZelkJitterBufferEmittedCount);
  return count > 0 ? static_cast<double>(c.Int(Name::kJitterBufferDelay)) / count : 0;
}

Json::Value LossJson(double upload, double download, double recovery) {
  Json::Value v(Json::objectValue);
  v["total"] = I(upload + download);
  v["upload"] = I(upload);
  v["download"] = I(download);
  v["downloadRecovery"] = I(recovery);
  return v;
}

Json::Value TransportJson(const MrlStatsSnapshot& s) {
  Json::Value array(Json::arrayValue);
  for (const MrlStatsTransport& t : s.transport) {
    Json::Value v(Json::objectValue);
    v["ip"] = t.ip;
    v["type"] = t.type;
    v["localIp"] = t.local_ip;
    v["localCandidateType"] = t.local_candidate_type;
    v["remoteCandidateType"] = t.remote_candidate_type;
    v["rtt"] = I64(t.rtt);
    for (const MrlStatsLocalCandidate& c : s.local_candidates) {
      if (c.address + ":" + c.port + c.transport == t.local_ip + t.type) {
        v["networkType"] = c.network_type;
        break;
      }
    }
    array.append(v);
  }
  return array;
}

Json::Value SendFecJson(const std::vector<MrlFecSendEntry>& entries) {
  Json::Value array(Json::arrayValue);
  for (const MrlFecSendEntry& e : entries) {
    Json::Value v(Json::objectValue);
    v["ssrc"] = I64(e.ssrc);
    v["streamType"] = I64(e.stream_type);
    v["enable"] = e.enable;
    v["numPackets"] = I64(e.num_packets);
    v["numFecPackets"] = I64(e.num_fec_packets);
    v["numPacketsInterval"] = I64(e.num_packets_interval);
    v["numFecPacketsInterval"] = I64(e.num_fec_packets_interval);
    v["numFecRedundancyRate"] = e.redundancy_rate;
    array.append(v);
  }
  return array;
}

Json::Value RecvFecJson(const std::vector<MrlFecRecvEntry>& entries) {
  Json::Value v(Json::objectValue);
  if (entries.empty()) return v;
  const MrlFecRecvEntry& e = entries.front();
  v["enable"] = e.enable;
  v["numPackets"] = I64(e.num_packets);
  v["numFecPackets"] = I64(e.num_fec_packets);
  v["numRecoveredPackets"] = I64(e.num_recovered_packets);
  v["numFecRecoveredRate"] = e.recovered_rate;
  v["numFecPacketsInterval"] = I64(e.num_fec_packets_interval);
  v["numFecRecoveredInterval"] = I64(e.num_fec_recovered_interval);
  return v;
}

Json::Value ExtendJson(const MrlStatsSnapshot& s, const MrlStatsJsonExtras& x) {
  Json::Value qos(Json::objectValue);
  qos["relativeDelayMs"] = I64(s.qos.relative_delay_ms);
  qos["videoSendFecBitrate"] = I64(s.qos.video_send_fec_bitrate);
  if (x.push) {
    qos["videoSendNackBitrate"] = I64(s.qos.video_send_nack_bitrate);
    qos["videoSendFecPacketCounter"] = SendFecJson(s.qos.send_fec);
    qos["availableBitrate"] = I64(s.qos.available_bitrate);
    qos["videoNegoExpectBitrate"] = I64(s.qos.video_nego_expect_bitrate);
  } else {
    qos["videoReceiveFecPacketCounter"] = RecvFecJson(s.qos.video_recv_fec);
    qos["audioReceiveFecPacketCounter"] = RecvFecJson(s.qos.audio_recv_fec);
  }
  if (x.audio_quality == 2) qos["audioModel"] = true;
  if (x.audio_quality == 1) qos["audioModel"] = false;
  Json::Value extend(Json::objectValue);
  extend["qos"] = qos;
  Json::Value render;
  if (!x.render_state.empty() && ParseJson(x.render_state, &render)) extend["eglrender"] = render;
  if (!x.push) extend["audioTrack"]["headerPosition"] = x.playout_position;
  return extend;
}

Json::Value ApmJson(const MrlStatsApm& a) {
  Json::Value v(Json::objectValue);
  v["voiceDetected"] = a.voice_detected;
  v["typingNoiseDetected"] = a.typing_noise_detected;
  v["echoReturnLoss"] = a.echo_return_loss;
  v["echoReturnLossEnhancement"] = a.echo_return_loss_enhancement;
  v["residualEchoLikelihood"] = a.residual_echo_likelihood;
  v["residualEchoLikelihoodRecentMax"] = a.residual_echo_likelihood_recent_max;
  v["delayMs"] = a.delay_ms;
  v["gainChangeCount"] = a.gain_change_count;
  v["delayNlmsChangeCount"] = a.delay_nlms_change_count;
  v["bufferflushOverrunChangeCount"] = a.bufferflush_overrun_change_count;
  v["bufferUnderrunChangeCount"] = a.buffer_underrun_change_count;
  v["captureSignalSaturationCount"] = a.capture_signal_saturation_count;
  v["useCoarseFilterCount"] = a.use_coarse_filter_count;
  return v;
}

Json::Value AudioStatistics(const MrlStatsSnapshot& s, bool push) {
  const MrlMediaCounters& c = s.audio;
  Json::Value v(Json::objectValue);
  v["packetsLost"] = I64(push ? s.packet_loss.audio_send_lost : s.packet_loss.audio_recv_lost);
  Reals(c, &v, {Name::kJitterReceived, Name::kTotalAudioEnergy, Name::kTotalSamplesDuration});
  if (push) {
    Ints(c, &v, {Name::kPacketsSent, Name::kBytesSent});
    Reals(c, &v, {Name::kRtt, kSentPacketRate});
  } else {
    Ints(c, &v,
         {Name::kCurrentDelayMs, Name::kJitterBufferMs, Name::kPacketsReceived,
          Name::kConcealedSamples, Name::kInsertedSamplesForDeceleration,
          Name::kRemovedSamplesForAcceleration, Name::kTotalSamplesReceived,
          Name::kConcealmentEvents});
    Reals(c, &v, {kRecvPacketRate});
    v["avgJitterBufferDelay"] = AvgJitterBufferDelay(c);
  }
  return v;
}

Json::Value VideoStatistics(const MrlStatsSnapshot& s, bool push) {
  const MrlMediaCounters& c = s.video;
  Json::Value v(Json::objectValue);
  v["packetsLost"] = I64(push ? s.packet_loss.video_send_lost : s.packet_loss.video_recv_lost);
  if (push) {
    Ints(c, &v,
         {Name::kPacketsSent, Name::kBytesSent, Name::kEncodeUsagePercent, Name::kFrameRateInput,
          Name::kNacksReceived, Name::kPlisReceived, Name::kFirsReceived, Name::kFramesEncoded});
    Reals(c, &v, {Name::kRtt, kSentPacketRate});
    v[Name::kFrameRateSent] = I64(s.framerate);
    v["sendKeyFrames"] = I64(c.Int(Name::kZelkSendKeyFramesCount));
  } else {
    Ints(c, &v,
         {Name::kPacketsReceived, Name::kBytesReceived, Name::kInterframeDelayMax,
          Name::kPlisSent, Name::kFirsSent, Name::kFrameRateDecoded, Name::kFrameRateOutput,
          Name::kNacksSent, Name::kJitterBufferMs, Name::kRenderDelayMs, Name::kTargetDelayMs,
          Name::kCurrentDelayMs, Name::kFramesDecoded});
    Reals(c, &v, {kRecvPacketRate});
    v[Name::kFrameRateReceived] = I64(s.framerate);
    v["recvKeyFrames"] = I64(c.Int(Name::kZelkRecvKeyFramesCount));
    v["framesPreDecoded"] = I64(c.Int(Name::kZelkFrameRatePreDecoded));
    v["avgJitterBufferDelay"] = AvgJitterBufferDelay(c);
  }
  return v;
}

Json::Value StatisticsJson(const MrlStatsSnapshot& s, bool push) {
  Json::Value v(Json::objectValue);
  v["audio"] = AudioStatistics(s, push);
  v["video"] = VideoStatistics(s, push);
  Json::Value bwe(Json::objectValue);
  if (push) {
    Ints(s.video, &bwe,
         {Name::kAvailableSendBandwidth, Name::kRetransmitBitrate, Name::kTransmitBitrate,
          Name::kTargetEncBitrate});
  } else {
    Ints(s.video, &bwe, {Name::kAvailableReceiveBandwidth});
  }
  v["bweforvideo"] = bwe;
  Json::Value extend(Json::objectValue);
  if (push) {
    extend["video"][Name::kHugeFramesSent] = I64(s.video.Int(Name::kHugeFramesSent));
  } else {
    Json::Value& a = extend["audio"];
    a[Name::kDecodingPLC] = I64(s.audio.Int(Name::kDecodingPLC));
    a[Name::kDecodingPLCCNG] = I64(s.audio.Int(Name::kDecodingPLCCNG));
    a[Name::kAccelerateRate] = s.audio.Real(Name::kAccelerateRate);
  }
  v["extend"] = extend;
  return v;
}

}  // namespace

Json::Value StatsObjectJson(const MrlStatsSnapshot& s, const MrlStatsJsonExtras& x) {
  Json::Value v(Json::objectValue);
  if (!s.transport.empty()) v["transport"] = TransportJson(s);
  v["bandwidth"]["upload"] = I64(s.bandwidth_upload);
  v["bandwidth"]["download"] = I64(s.bandwidth_download);
  Json::Value& b = v["bitrate"];
  b["upload"] = I(s.bitrate.upload);
  b["download"] = I(s.bitrate.download);
  b["audio"]["upload"] = I(s.bitrate.audio_upload);
  b["audio"]["download"] = I(s.bitrate.audio_download);
  b["video"]["upload"] = I(s.bitrate.video_upload);
  b["video"]["download"] = I(s.bitrate.video_download);
  const MrlStatsPacketLoss& l = s.packet_loss;
  v["packetLoss"]["audio"] = LossJson(l.audio_upload, l.audio_download, l.audio_download_recovery);
  v["packetLoss"]["video"] = LossJson(l.video_upload, l.video_download, l.video_download_recovery);
  v["resolution"]["width"] = I64(s.width);
  v["resolution"]["height"] = I64(s.height);
  v["extend"] = ExtendJson(s, x);
  if (x.push) v["apm"] = ApmJson(s.apm);
  v["statistics"] = StatisticsJson(s, x.push);
  v["cpu"]["appCpu"] = x.app_cpu;
  v["cpu"]["systemCpu"] = x.system_cpu;
  v["framerate"] = I64(s.framerate);
  v["audioLevel"] = s.audio_level;
  return v;
}

}  // namespace zelk
