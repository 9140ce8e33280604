#ifndef MODULES_RTP_RTCP_SOURCE_VIDEO_FEC_GENERATOR_H_
#define MODULES_RTP_RTCP_SOURCE_VIDEO_FEC_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// How masks are chosen for a block: spread for independent losses, or
// interleaved so that a run of consecutive losses stays recoverable.
enum FecMaskType {
  kFecMaskRandom = 0,
  kFecMaskBursty = 1,
};

// Protection for one frame kind (delta or key), set by the FEC controller.
struct FecProtectionParams {
  int fec_rate = 0;        // FEC packets per media packet, in 1/256
  int max_fec_frames = 0;  // frames one block may span
  int fec_mask_type = kFecMaskRandom;
  // Media packets a block needs before FEC is made (used by generators
  // that honour it; the controller sets 16, or 10 under heavy loss).
  int min_media_packets = 16;

  bool operator==(const FecProtectionParams& o) const {
    return fec_rate == o.fec_rate && max_fec_frames == o.max_fec_frames &&
           fec_mask_type == o.fec_mask_type && min_media_packets == o.min_media_packets;
  }
};

// Where a sender on its own SSRC continues after a restart.
struct RtpState {
  uint16_t sequence_number = 0;
  uint32_t start_timestamp = 0;
};

// What the video RTP sender hands every outgoing media packet to, and
// asks for the FEC packets to send after it.
class VideoFecGenerator {
 public:
  enum class FecType { kFlexFec = 0, kUlpFec = 1, kCrsFec = 2 };

  VideoFecGenerator() = default;
  virtual ~VideoFecGenerator() = default;

  virtual FecType GetFecType() const = 0;
  // The SSRC FEC packets go out on; none when they share the media SSRC.
  virtual std::optional<uint32_t> FecSsrc() = 0;
  // Bytes a FEC packet may add beyond the largest media packet it covers.
  virtual size_t MaxPacketOverhead() const = 0;
  // FEC bits per second over the last second.
  virtual uint32_t CurrentFecRate() const = 0;
  // Takes effect from the next media packet.
  virtual void SetProtectionParameters(const FecProtectionParams& delta_params,
                                       const FecProtectionParams& key_params) = 0;
  virtual void AddPacketAndGenerateFec(const RtpPacketToSend& packet) = 0;
  // The FEC packets made since the last call, ready for the RTP sender.
  virtual std::vector<std::unique_ptr<RtpPacketToSend>> GetFecPackets() = 0;
  virtual std::optional<RtpState> GetRtpState() = 0;
  // A runtime switch; the lowest bit of `value` turns FEC on or off for
  // generators that honour it.
  virtual void SetFecEnabled(int flag, int value) = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_VIDEO_FEC_GENERATOR_H_
