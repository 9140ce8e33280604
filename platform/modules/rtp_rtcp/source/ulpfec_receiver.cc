#include "modules/rtp_rtcp/source/ulpfec_receiver.h"

#include "modules/rtp_rtcp/source/red_packet.h"
#include "modules/rtp_rtcp/source/ulpfec_header_reader_writer.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

UlpfecReceiver::UlpfecReceiver(uint32_t ssrc,
                               int red_payload_type,
                               int ulpfec_payload_type,
                               RecoveredPacketReceiver* callback)
    : ssrc_(ssrc),
      red_payload_type_(red_payload_type),
      ulpfec_payload_type_(ulpfec_payload_type),
      callback_(callback),
      fec_(std::make_unique<UlpfecHeaderFormat>(), ssrc, ssrc) {}

bool UlpfecReceiver::AddReceivedRedPacket(const RtpPacketReceived& packet) {
  if (packet.Ssrc() != ssrc_ || packet.PayloadType() != red_payload_type_) {
    ++counter_.num_dropped_packets;
    return false;
  }
  // Our own rebuilt packets come back through the packet input; they are
  // plain media by now, never RED.
  if (packet.recovered())
    return false;
  if (counter_.first_packet_time_ms < 0)
    counter_.first_packet_time_ms = rtc::TimeMillis();
  ++counter_.num_packets;

  std::vector<RedBlock> blocks;
  RedParseError red_error;
  if (!ParseRedPayload(packet.payload(), packet.payload_size(), &blocks, &red_error)) {
    RTC_LOG(LS_WARNING) << "Dropping RED packet " << packet.SequenceNumber() << ": "
                        << RedParseErrorName(red_error);
    ++counter_.num_dropped_packets;
    return false;
  }
  const RedBlock& primary = blocks.back();
  std::vector<std::vector<uint8_t>> recovered;
  ForwardErrorCorrection::ReceivedPacket received;
  received.seq_num = packet.SequenceNumber();
  std::vector<uint8_t> media;
  if (primary.payload_type == ulpfec_payload_type_) {
    ++counter_.num_fec_packets;
    received.is_fec = true;
    received.data = primary.data;
    received.size = primary.size;
  } else {
    UnwrapRedPrimary(packet, &media);
    received.data = media.data();
    received.size = media.size();
  }
  FecParseError fec_error;
  ForwardErrorCorrection::DecodeResult result = fec_.DecodeFec(received, &recovered, &fec_error);
  if (result == ForwardErrorCorrection::DecodeResult::kMalformed) {
    RTC_LOG(LS_WARNING) << "Dropping ULPFEC packet " << packet.SequenceNumber() << ": "
                        << FecParseErrorName(fec_error);
    ++counter_.num_dropped_packets;
    return false;
  }
  if (!received.is_fec && result != ForwardErrorCorrection::DecodeResult::kDuplicate)
    callback_->OnRecoveredPacket(media.data(), media.size());
  for (const std::vector<uint8_t>& rebuilt : recovered) {
    ++counter_.num_recovered_packets;
    callback_->OnRecoveredPacket(rebuilt.data(), rebuilt.size());
  }
  return true;
}

}  // namespace webrtc
