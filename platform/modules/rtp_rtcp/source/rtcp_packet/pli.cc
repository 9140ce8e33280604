#include "modules/rtp_rtcp/source/rtcp_packet/pli.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool Pli::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < kCommonFeedbackLength) {
    RTC_LOG(LS_WARNING) << "Packet is too small to be a PLI";
    return false;
  }
  ParseCommonFeedback(packet.payload());
  return true;
}

void Pli::Serialize(std::vector<uint8_t>* out) const {
  WriteHeaderAndCommonFeedback(kFeedbackMessageType, kPsfbType, Append(out, BlockLength()));
}

}  // namespace rtcp
}  // namespace webrtc
