#include "modules/rtp_rtcp/source/rtcp_packet/fir.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool Fir::Parse(const CommonHeader& packet) {
  const size_t size = packet.payload_size_bytes();
  if (size < kCommonFeedbackLength + kFciLength || (size - kCommonFeedbackLength) % kFciLength) {
    RTC_LOG(LS_WARNING) << "Payload length " << size << " is not valid for a FIR";
    return false;
  }
  ParseCommonFeedback(packet.payload());
  const uint8_t* fci = packet.payload() + kCommonFeedbackLength;
  const size_t count = (size - kCommonFeedbackLength) / kFciLength;
  requests_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    requests_[i].ssrc = ReadBe32(fci + i * kFciLength);
    requests_[i].seq_nr = fci[i * kFciLength + 4];
  }
  return true;
}

void Fir::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* fci = WriteHeaderAndCommonFeedback(kFeedbackMessageType, kPsfbType,
                                              Append(out, BlockLength()));
  for (size_t i = 0; i < requests_.size(); ++i) {
    WriteBe32(fci + i * kFciLength, requests_[i].ssrc);
    fci[i * kFciLength + 4] = requests_[i].seq_nr;
  }
}

}  // namespace rtcp
}  // namespace webrtc
