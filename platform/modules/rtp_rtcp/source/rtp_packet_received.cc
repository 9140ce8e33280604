#include "modules/rtp_rtcp/source/rtp_packet_received.h"

#include <vector>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"

namespace webrtc {

void RtpPacketReceived::GetHeader(RTPHeader* header) const {
  header->markerBit = Marker();
  header->payloadType = PayloadType();
  header->sequenceNumber = SequenceNumber();
  header->timestamp = Timestamp();
  header->ssrc = Ssrc();
  std::vector<uint32_t> csrcs = Csrcs();
  header->numCSRCs = static_cast<uint8_t>(csrcs.size());
  for (size_t i = 0; i < csrcs.size(); ++i)
    header->arrOfCSRCs[i] = csrcs[i];
  header->paddingLength = padding_size();
  header->headerLength = headers_size();
  header->payload_type_frequency = payload_type_frequency();

  RTPHeaderExtension& ext = header->extension;
  ext = RTPHeaderExtension();
  ext.hasTransmissionTimeOffset =
      GetExtension<TransmissionOffset>(&ext.transmissionTimeOffset);
  ext.hasAbsoluteSendTime = GetExtension<AbsoluteSendTime>(&ext.absoluteSendTime);
  ext.hasTransportSequenceNumber =
      GetExtension<TransportSequenceNumber>(&ext.transportSequenceNumber);
  AudioLevelValue level;
  ext.hasAudioLevel = GetExtension<AudioLevel>(&level);
  ext.voiceActivity = level.voice_activity;
  ext.audioLevel = ext.hasAudioLevel ? level.level : 0;
  ext.hasAudioRetransmit = GetExtension<AudioRetransmitExtension>(&ext.audioRetransmit);
  ext.hasVideoRotation = GetExtension<VideoOrientation>(&ext.videoRotation);
  ext.hasVideoContentType = GetExtension<VideoContentTypeExtension>(&ext.videoContentType);
  ext.has_video_timing = GetExtension<VideoTimingExtension>(&ext.video_timing);
  ext.has_playout_delay = GetExtension<PlayoutDelayLimits>(&ext.playout_delay);
  ext.has_frame_marking = GetFrameMarking(&ext.frame_marking);
  if (!ext.has_frame_marking)
    ext.frame_marking = FrameMarking();
  GetExtension<RtpStreamId>(&ext.stream_id);
  GetExtension<RepairedRtpStreamId>(&ext.repaired_stream_id);
  GetExtension<RtpMid>(&ext.mid);
}

}  // namespace webrtc
