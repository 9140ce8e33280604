#ifndef API_STATS_TYPES_H_
#define API_STATS_TYPES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtc_base/ref_count.h"

namespace webrtc {

// One report of the legacy statistics: a type, an id and named values, all
// as text (numbers in decimal, booleans "true"/"false"). The transport adds
// its reports; the media side adds its own.
struct StatsReport {
  enum Type {
    kStatsReportTypeSession,
    kStatsReportTypeComponent,       // one ICE channel with its DTLS state
    kStatsReportTypeCandidatePair,
    kStatsReportTypeIceLocalCandidate,
    kStatsReportTypeIceRemoteCandidate,
    kStatsReportTypeBwe,
    kStatsReportTypeSsrc,            // id holds "ssrc" and "send" or "recv"
    kStatsReportTypeTrack,
    kStatsReportTypeDataChannel,
  };
  static const char* TypeToString(Type type);

  StatsReport() = default;
  StatsReport(Type type, std::string id, int64_t timestamp_ms)
      : id(std::move(id)), type(type), timestamp_ms(timestamp_ms) {}
  const char* TypeToString() const { return TypeToString(type); }

  void AddString(const char* name, const std::string& value) { values[name] = value; }
  void AddInt64(const char* name, int64_t value) { values[name] = std::to_string(value); }
  void AddBoolean(const char* name, bool value) { values[name] = value ? "true" : "false"; }
  // Null when the report has no such value.
  const std::string* FindValue(const char* name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }

  std::string id;
  Type type = kStatsReportTypeSession;
  int64_t timestamp_ms = 0;
  std::map<std::string, std::string> values;
};

inline const char* StatsReport::TypeToString(Type type) {
  switch (type) {
    case kStatsReportTypeSession:
      return "googSession";
    case kStatsReportTypeComponent:
      return "googComponent";
    case kStatsReportTypeCandidatePair:
      return "googCandidatePair";
    case kStatsReportTypeIceLocalCandidate:
      return "localcandidate";
    case kStatsReportTypeIceRemoteCandidate:
      return "remotecandidate";
    case kStatsReportTypeBwe:
      return "VideoBwe";
    case kStatsReportTypeSsrc:
      return "ssrc";
    case kStatsReportTypeTrack:
      return "googTrack";
    case kStatsReportTypeDataChannel:
      return "datachannel";
  }
  return "";
}

using StatsReports = std::vector<const StatsReport*>;

// The value names, each spelled once here.
struct StatsValueName {
  // Candidate pairs.
  static constexpr char kActiveConnection[] = "googActiveConnection";
  static constexpr char kLocalAddress[] = "googLocalAddress";
  static constexpr char kRemoteAddress[] = "googRemoteAddress";
  static constexpr char kLocalCandidateType[] = "googLocalCandidateType";
  static constexpr char kRemoteCandidateType[] = "googRemoteCandidateType";
  static constexpr char kTransportType[] = "googTransportType";
  static constexpr char kRtt[] = "googRtt";
  static constexpr char kWritable[] = "googWritable";
  static constexpr char kReceiving[] = "googReadable";
  static constexpr char kChannelId[] = "googChannelId";
  static constexpr char kLocalCandidateId[] = "localCandidateId";
  static constexpr char kRemoteCandidateId[] = "remoteCandidateId";
  static constexpr char kRequestsSent[] = "requestsSent";
  // Candidate pairs and SSRCs.
  static constexpr char kBytesSent[] = "bytesSent";
  static constexpr char kBytesReceived[] = "bytesReceived";
  static constexpr char kPacketsSent[] = "packetsSent";
  static constexpr char kPacketsReceived[] = "packetsReceived";
  // Candidates.
  static constexpr char kCandidateIPAddress[] = "ipAddress";
  static constexpr char kCandidatePortNumber[] = "portNumber";
  static constexpr char kCandidateTransportType[] = "transport";
  static constexpr char kCandidateNetworkType[] = "networkType";
  static constexpr char kCandidateType[] = "candidateType";
  static constexpr char kCandidatePriority[] = "priority";
  // Components.
  static constexpr char kDtlsState[] = "dtlsState";
  static constexpr char kIceState[] = "iceState";
  static constexpr char kSelectedCandidatePairId[] = "selectedCandidatePairId";
  static constexpr char kSrtpCipher[] = "srtpCipher";
  // Bandwidth.
  static constexpr char kAvailableSendBandwidth[] = "googAvailableSendBandwidth";
  static constexpr char kAvailableReceiveBandwidth[] = "googAvailableReceiveBandwidth";
  static constexpr char kRetransmitBitrate[] = "googRetransmitBitrate";
  static constexpr char kTransmitBitrate[] = "googTransmitBitrate";
  static constexpr char kTargetEncBitrate[] = "googTargetEncBitrate";
  // SSRCs.
  static constexpr char kMediaType[] = "mediaType";
  static constexpr char kSsrc[] = "ssrc";
  static constexpr char kPacketsLost[] = "packetsLost";
  static constexpr char kAudioInputLevel[] = "audioInputLevel";
  static constexpr char kAudioOutputLevel[] = "audioOutputLevel";
  static constexpr char kConcealedSamples[] = "concealedSamples";
  static constexpr char kConcealmentEvents[] = "concealmentEvents";
  static constexpr char kInsertedSamplesForDeceleration[] = "insertedSamplesForDeceleration";
  static constexpr char kRemovedSamplesForAcceleration[] = "removedSamplesForAcceleration";
  static constexpr char kTotalSamplesReceived[] = "totalSamplesReceived";
  static constexpr char kTotalAudioEnergy[] = "totalAudioEnergy";
  static constexpr char kTotalSamplesDuration[] = "totalSamplesDuration";
  static constexpr char kJitterBufferDelay[] = "jitterBufferDelay";
  static constexpr char kFramesDecoded[] = "framesDecoded";
  static constexpr char kFramesEncoded[] = "framesEncoded";
  static constexpr char kCurrentDelayMs[] = "googCurrentDelayMs";
  static constexpr char kJitterBufferMs[] = "googJitterBufferMs";
  static constexpr char kJitterReceived[] = "googJitterReceived";
  static constexpr char kRenderDelayMs[] = "googRenderDelayMs";
  static constexpr char kTargetDelayMs[] = "googTargetDelayMs";
  static constexpr char kNacksReceived[] = "googNacksReceived";
  static constexpr char kNacksSent[] = "googNacksSent";
  static constexpr char kPlisReceived[] = "googPlisReceived";
  static constexpr char kPlisSent[] = "googPlisSent";
  static constexpr char kFirsReceived[] = "googFirsReceived";
  static constexpr char kFirsSent[] = "googFirsSent";
  static constexpr char kEncodeUsagePercent[] = "googEncodeUsagePercent";
  static constexpr char kFrameRateInput[] = "googFrameRateInput";
  static constexpr char kFrameRateDecoded[] = "googFrameRateDecoded";
  static constexpr char kFrameRateOutput[] = "googFrameRateOutput";
  static constexpr char kFrameRateSent[] = "googFrameRateSent";
  static constexpr char kFrameRateReceived[] = "googFrameRateReceived";
  static constexpr char kFrameWidthSent[] = "googFrameWidthSent";
  static constexpr char kFrameWidthReceived[] = "googFrameWidthReceived";
  static constexpr char kFrameHeightSent[] = "googFrameHeightSent";
  static constexpr char kFrameHeightReceived[] = "googFrameHeightReceived";
  static constexpr char kInterframeDelayMax[] = "googInterframeDelayMax";
  static constexpr char kHugeFramesSent[] = "hugeFramesSent";
  // Gaps between rendered video frames far longer than usual.
  static constexpr char kFreezeCount[] = "freezeCount";
  static constexpr char kTotalFreezesDuration[] = "totalFreezesDuration";
  static constexpr char kDecodingPLC[] = "googDecodingPLC";
  static constexpr char kDecodingPLCCNG[] = "googDecodingPLCCNG";
  static constexpr char kAccelerateRate[] = "googAccelerateRate";
  static constexpr char kDecodingCTSG[] = "googDecodingCTSG";
  static constexpr char kDecodingCTN[] = "googDecodingCTN";
  static constexpr char kDecodingNormal[] = "googDecodingNormal";
  static constexpr char kDecodingCNG[] = "googDecodingCNG";
  static constexpr char kDecodingMutedOutput[] = "googDecodingMuted";
  static constexpr char kExpandRate[] = "googExpandRate";
  static constexpr char kSpeechExpandRate[] = "googSpeechExpandRate";
  static constexpr char kPreemptiveExpandRate[] = "googPreemptiveExpandRate";
  static constexpr char kSecondaryDecodedRate[] = "googSecondaryDecodedRate";
  static constexpr char kEchoDelay[] = "googEchoCancellationEchoDelay";
  static constexpr char kEchoReturnLoss[] = "googEchoCancellationReturnLoss";
  static constexpr char kEchoReturnLossEnhancement[] =
      "googEchoCancellationReturnLossEnhancement";
  static constexpr char kResidualEchoLikelihood[] = "googResidualEchoLikelihood";
  static constexpr char kResidualEchoLikelihoodRecentMax[] =
      "googResidualEchoLikelihoodRecentMax";
  static constexpr char kTypingNoiseState[] = "googTypingNoiseState";
  static constexpr char kTypingVoiceDetected[] = "googTypingVoiceDetected";
  // The echo canceller's event counters since it was made.
  static constexpr char kEchoGainChangeCount[] = "gainChangeCount";
  static constexpr char kEchoDelayChangeCount[] = "delayNlmsChangeCount";
  static constexpr char kEchoRenderOverrunCount[] = "bufferflushOverrunChangeCount";
  static constexpr char kEchoRenderUnderrunCount[] = "bufferUnderrunChangeCount";
  static constexpr char kEchoCaptureSaturationCount[] = "captureSignalSaturationCount";
  static constexpr char kEchoCoarseFilterCount[] = "useCoarseFilterCount";
  // The media engine's own values.
  static constexpr char kZelkRelativeDelayMs[] = "ZELKRelativeDelayMs";
  static constexpr char kZelkVideoFecSendBitrate[] = "ZELKVidFecSendBitrate";
  static constexpr char kZelkVideoNackSendBitrate[] = "ZELKVideoNackSendBitrate";
  static constexpr char kZelkTccSendAvailableBitrate[] = "ZELKTccSendAvailableBitrate";
  static constexpr char kZelkVideoNegoExpectBitrate[] = "KStatsValueNameVideoNegoExpectBitrate";
  static constexpr char kZelkJitterBufferEmittedCount[] = "ZELKJitterBufferEmittedCount";
  static constexpr char kZelkPacketsRecovered[] = "ZELKPacketsRecovered";
  static constexpr char kZelkSendKeyFramesCount[] = "ZELKSendKeyFramesCount";
  static constexpr char kZelkRecvKeyFramesCount[] = "ZELKRecvKeyFramesCount";
  static constexpr char kZelkFrameRatePreDecoded[] = "ZELKFrameRatePreDecoded";
  static constexpr char kZelkMediaPacketsSent[] = "kZELKMediaPacketsSent";
  // Compact JSON texts of the FEC counters (sender: an array per
  // substream; receivers: one object).
  static constexpr char kZelkVideoSendFecCounter[] = "ZELKVideoSendFecPacketCounter";
  static constexpr char kZelkVideoRecvFecCounter[] = "ZELKVideoRecvFecPacketCounter";
  static constexpr char kZelkAudioRecvFecCounter[] = "ZELKAudioRecvFecPacketCounter";
  // The audio sender's, apart from the video senders' array it would
  // otherwise replace in a reader that keeps one sender text.
  static constexpr char kZelkAudioSendFecCounter[] = "ZELKAudioSendFecPacketCounter";
  static constexpr char kCodecName[] = "googCodecName";

};

class StatsObserver : public rtc::RefCountInterface {
 public:
  // The reports live for the duration of the call.
  virtual void OnComplete(const StatsReports& reports) = 0;

 protected:
  ~StatsObserver() override = default;
};

}  // namespace webrtc

#endif  // API_STATS_TYPES_H_
