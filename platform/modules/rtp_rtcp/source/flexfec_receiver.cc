#include "modules/rtp_rtcp/source/flexfec_receiver.h"

#include <memory>

#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

FlexfecReceiver::FlexfecReceiver(uint32_t ssrc,
                                 uint32_t protected_media_ssrc,
                                 RecoveredPacketReceiver* callback)
    : ssrc_(ssrc),
      protected_media_ssrc_(protected_media_ssrc),
      callback_(callback),
      fec_(std::make_unique<FlexfecHeaderFormat>(), ssrc, protected_media_ssrc) {}

bool FlexfecReceiver::OnRtpPacket(const RtpPacketReceived& packet) {
  // What we rebuilt comes back through the packet input: not again.
  if (packet.recovered())
    return false;
  ForwardErrorCorrection::ReceivedPacket received;
  received.seq_num = packet.SequenceNumber();
  if (packet.Ssrc() == ssrc_) {
    received.is_fec = true;
    received.data = packet.payload();
    received.size = packet.payload_size();
  } else if (packet.Ssrc() == protected_media_ssrc_) {
    received.data = packet.data();
    received.size = packet.size();
  } else {
    return false;
  }
  if (counter_.first_packet_time_ms < 0)
    counter_.first_packet_time_ms = rtc::TimeMillis();
  ++counter_.num_packets;
  if (received.is_fec)
    ++counter_.num_fec_packets;

  std::vector<std::vector<uint8_t>> recovered;
  FecParseError error;
  ForwardErrorCorrection::DecodeResult result = fec_.DecodeFec(received, &recovered, &error);
  if (result == ForwardErrorCorrection::DecodeResult::kMalformed ||
      result == ForwardErrorCorrection::DecodeResult::kForeign) {
    RTC_LOG(LS_WARNING) << "Dropping FlexFEC packet " << packet.SequenceNumber() << ": "
                        << (result == ForwardErrorCorrection::DecodeResult::kForeign
                                ? "protects another stream"
                                : FecParseErrorName(error));
    ++counter_.num_dropped_packets;
    return false;
  }
  for (const std::vector<uint8_t>& rebuilt : recovered) {
    ++counter_.num_recovered_packets;
    callback_->OnRecoveredPacket(rebuilt.data(), rebuilt.size());
  }
  return true;
}

}  // namespace webrtc
