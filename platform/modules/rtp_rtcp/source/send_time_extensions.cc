#include "modules/rtp_rtcp/source/send_time_extensions.h"

#include "modules/rtp_rtcp/source/absolute_send_time.h"
#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"
#include "modules/rtp_rtcp/source/transmission_offset.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"

namespace webrtc {

namespace {

bool IsAudioResend(const RtpPacketReceived& packet) {
  bool resent = false;
  return packet.GetExtension<AudioRetransmitExtension>(&resent) && resent;
}

}  // namespace

bool HasSendTimeExtensions(const RtpPacketReceived& packet) {
  return packet.HasExtension<TransportSequenceNumber>() ||
         packet.HasExtension<AbsoluteSendTime>() || packet.HasExtension<TransmissionOffset>() ||
         IsAudioResend(packet);
}

void ClearSendTimeExtensions(RtpPacketReceived* packet) {
  if (packet->HasExtension<TransportSequenceNumber>())
    packet->SetExtension<TransportSequenceNumber>(0);
  if (packet->HasExtension<AbsoluteSendTime>())
    packet->SetExtension<AbsoluteSendTime>(0);
  if (packet->HasExtension<TransmissionOffset>())
    packet->SetExtension<TransmissionOffset>(0);
  if (IsAudioResend(*packet))
    packet->SetExtension<AudioRetransmitExtension>(false);
}

const RtpPacketReceived& AsProtectedByFec(const RtpPacketReceived& packet,
                                          RtpPacketReceived* scratch) {
  if (!HasSendTimeExtensions(packet))
    return packet;
  *scratch = packet;
  ClearSendTimeExtensions(scratch);
  return *scratch;
}

}  // namespace webrtc
