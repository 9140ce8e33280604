#ifndef MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_VP8_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_VP8_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packetizer.h"
#include "modules/video_coding/codecs/vp8/include/vp8_globals.h"

namespace webrtc {

// RFC 7741: every packet starts with the VP8 payload descriptor built from
// `header`; the frame is split into about equal parts, the first with the
// start bit and partition index 0.
class RtpPacketizerVp8 : public RtpPacketizer {
 public:
  // The descriptor's longest form: 1 + 1 + 2 + 1 + 1 bytes.
  static constexpr size_t kMaxDescriptorSize = 6;

  RtpPacketizerVp8(const uint8_t* payload, size_t size, PayloadSizeLimits limits,
                   const RTPVideoHeaderVP8& header);
  ~RtpPacketizerVp8() override;

  size_t NumPackets() const override { return sizes_.size() - next_; }
  bool NextPacket(Packet* packet) override;

  // The descriptor of `header` without the start bit; empty when a field
  // is out of range.
  static std::vector<uint8_t> BuildDescriptor(const RTPVideoHeaderVP8& header);

 private:
  const uint8_t* const payload_;
  std::vector<uint8_t> descriptor_;
  std::vector<int> sizes_;
  size_t next_ = 0;
  size_t offset_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_VP8_H_
