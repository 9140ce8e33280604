#include "modules/rtp_rtcp/source/rtx_packet.h"

#include <cstring>
#include <string>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_stream_id_extensions.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr size_t kOsnSize = 2;

// Moves the value of extension From into extension To when To is negotiated.
template <typename From, typename To>
void MoveStreamId(RtpPacket* packet) {
  std::string id;
  if (!packet->IsRegistered<To>() || !packet->GetExtension<From>(&id))
    return;
  packet->RemoveExtension(From::kId);
  packet->SetExtension<To>(id);
}

}  // namespace

bool BuildRtxPacket(const RtpPacket& original, uint32_t rtx_ssrc, uint8_t rtx_payload_type,
                    uint16_t rtx_sequence_number, RtpPacketToSend* rtx) {
  rtx->CopyHeaderFrom(original);
  rtx->SetSsrc(rtx_ssrc);
  rtx->SetPayloadType(rtx_payload_type);
  rtx->SetSequenceNumber(rtx_sequence_number);
  MoveStreamId<RtpStreamId, RepairedRtpStreamId>(rtx);
  uint8_t* payload = rtx->AllocatePayload(kOsnSize + original.payload_size());
  if (payload == nullptr)
    return false;
  WriteBe16(payload, original.SequenceNumber());
  if (original.payload_size() > 0)
    memcpy(payload + kOsnSize, original.payload(), original.payload_size());
  rtx->set_packet_type(RtpPacketMediaType::kRetransmission);
  rtx->set_retransmitted_sequence_number(original.SequenceNumber());
  return true;
}

bool UnwrapRtxPacket(const RtpPacketReceived& rtx,
                     const std::map<uint8_t, uint8_t>& associated_payload_types,
                     uint32_t media_ssrc, RtpPacketReceived* media) {
  if (rtx.payload_size() < kOsnSize)
    return false;  // padding only: nothing to restore
  auto apt = associated_payload_types.find(rtx.PayloadType());
  if (apt == associated_payload_types.end()) {
    RTC_LOG(LS_WARNING) << "RTX payload type " << int{rtx.PayloadType()}
                        << " has no associated payload type";
    return false;
  }
  media->CopyHeaderFrom(rtx);
  media->SetSsrc(media_ssrc);
  media->SetPayloadType(apt->second);
  media->SetSequenceNumber(ReadBe16(rtx.payload()));
  MoveStreamId<RepairedRtpStreamId, RtpStreamId>(media);
  const size_t size = rtx.payload_size() - kOsnSize;
  uint8_t* payload = media->AllocatePayload(size);
  if (payload == nullptr)
    return false;
  if (size > 0)
    memcpy(payload, rtx.payload() + kOsnSize, size);
  media->set_arrival_time_ms(rtx.arrival_time_ms());
  media->set_payload_type_frequency(rtx.payload_type_frequency());
  media->set_recovered(true);
  return true;
}

}  // namespace webrtc
