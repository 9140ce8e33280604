#ifndef MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_H264_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_H264_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packetizer.h"
#include "modules/video_coding/include/video_codec_interface.h"

namespace webrtc {

// RFC 6184 packetisation of one Annex B access unit. Mode 1
// (non-interleaved) aggregates small NAL units into STAP-A and fragments
// large ones into FU-A; mode 0 (single NAL unit) sends each NAL unit as
// one packet and fails (no packets) when one does not fit.
class RtpPacketizerH264 : public RtpPacketizer {
 public:
  RtpPacketizerH264(const uint8_t* payload, size_t size, PayloadSizeLimits limits,
                    H264PacketizationMode packetization_mode);
  ~RtpPacketizerH264() override;

  size_t NumPackets() const override { return packets_.size(); }
  bool NextPacket(Packet* packet) override;

 private:
  struct Fragment {
    const uint8_t* data;  // NAL header first
    size_t size;
  };
  struct PacketUnit {
    size_t first_fragment;
    size_t fragment_count;  // >1: STAP-A
    // FU-A: the bytes of the fragment's payload (after the NAL header).
    bool fua = false;
    size_t fua_offset = 0;
    size_t fua_length = 0;
    bool fua_start = false;
    bool fua_end = false;
    uint8_t header = 0;
  };

  bool GeneratePackets(H264PacketizationMode mode);
  bool PacketizeFuA(size_t fragment_index);
  size_t PacketizeStapA(size_t fragment_index);
  bool PacketizeSingleNalu(size_t fragment_index);
  int PacketCapacity(bool first_in_frame, bool last_in_frame) const;

  const PayloadSizeLimits limits_;
  std::vector<Fragment> input_fragments_;
  std::deque<PacketUnit> packets_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_PACKETIZER_H264_H_
