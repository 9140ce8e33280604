#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_GENERATOR_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "modules/rtp_rtcp/source/crs_fec_codec.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Collects the outgoing media packets of one stream into a CRs FEC block
// and encodes it at a frame end once the block holds at least
// `min_media_packets` packets; a block may span several frames and never
// exceeds kMaxBufferedPackets. The FEC payloads stay in the codec until the
// owner takes them and calls Reset.
//
// AddPacketAndGenerateFec and Reset run on the packet-sending sequence;
// SetProtectionParameters may come from any thread.
class CRsfecGenerator {
 public:
  static constexpr size_t kMaxBufferedPackets = 64;

  // A null codec (the erasure-code library did not start) makes no FEC.
  explicit CRsfecGenerator(std::unique_ptr<CRsFecCodec> codec);
  ~CRsfecGenerator();

  CRsfecGenerator(const CRsfecGenerator&) = delete;
  CRsfecGenerator& operator=(const CRsfecGenerator&) = delete;

  // Applied at the next media packet.
  void SetProtectionParameters(const FecProtectionParams& delta_params,
                               const FecProtectionParams& key_params);
  void AddPacketAndGenerateFec(const RtpPacketToSend& packet);

  // Payloads made at the last frame end, valid until the next packet
  // completes a block or Reset.
  const std::list<CRsFecPacket*>& generated_fec_packets() const { return generated_fec_packets_; }
  // Starts a new block.
  void Reset();

  size_t MaxPacketOverhead() const { return kCRsFecMaxPacketOverhead; }
  size_t num_buffered_packets() const { return media_packets_.size(); }
  int num_frames() const { return num_frames_; }
  bool key_frame_in_block() const { return key_frame_; }

 private:
  bool IsKeyFramePacket(const RtpPacketToSend& packet) const;

  const std::unique_ptr<CRsFecCodec> codec_;

  Mutex mutex_;
  bool params_pending_ = false;
  FecProtectionParams pending_delta_params_;
  FecProtectionParams pending_key_params_;

  FecProtectionParams delta_params_;
  FecProtectionParams key_params_;
  CRsFecCodec::PacketList media_packets_;
  std::list<CRsFecPacket*> generated_fec_packets_;
  int num_frames_ = 0;
  bool key_frame_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_GENERATOR_H_
