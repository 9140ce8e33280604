#ifndef MODULES_RTP_RTCP_SOURCE_ULPFEC_GENERATOR_H_
#define MODULES_RTP_RTCP_SOURCE_ULPFEC_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/forward_error_correction.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Collects the media packets of one or more frames into a block and makes
// its FEC packets at a frame end. Made with RED and ULPFEC payload types,
// it protects whatever SSRC the media has and sends the FEC inside RED on
// that SSRC (sequence numbers are the RTP sender's). Made around another
// FEC object (FlexFEC), it only makes the FEC payloads, which its owner
// takes with TakeFecPayloads(). Media packets come in as sent on the
// wire before any RED wrapping; the receiver unwraps RED before it XORs.
//
// AddPacketAndGenerateFec and GetFecPackets run on the packet-sending
// sequence; SetProtectionParameters may come from any thread.
class UlpfecGenerator : public VideoFecGenerator {
 public:
  // A block may exceed its FEC target by this much (in 1/256) through
  // rounding; a smaller block waits for more frames instead.
  static constexpr int kMaxExcessOverhead = 50;
  // A protection rate above this makes blocks of at least 4 packets.
  static constexpr int kHighProtectionThreshold = 80;

  UlpfecGenerator(int red_payload_type, int ulpfec_payload_type);
  explicit UlpfecGenerator(std::unique_ptr<ForwardErrorCorrection> fec);
  ~UlpfecGenerator() override;

  FecType GetFecType() const override { return FecType::kUlpFec; }
  std::optional<uint32_t> FecSsrc() override { return std::nullopt; }
  size_t MaxPacketOverhead() const override;
  uint32_t CurrentFecRate() const override;
  void SetProtectionParameters(const FecProtectionParams& delta_params,
                               const FecProtectionParams& key_params) override;
  void AddPacketAndGenerateFec(const RtpPacketToSend& packet) override;
  // RED packets with the FEC made since the last call (RED mode only).
  std::vector<std::unique_ptr<RtpPacketToSend>> GetFecPackets() override;
  std::optional<RtpState> GetRtpState() override { return std::nullopt; }
  // The ULPFEC generator has no switch of its own.
  void SetFecEnabled(int, int) override {}

  // The FEC payloads made since the last call (wrapping mode).
  std::vector<std::vector<uint8_t>> TakeFecPayloads();
  // Media packets waiting in the current block.
  size_t num_buffered_media_packets() const { return media_packets_.size(); }
  // The temporal ids below this use the key-frame parameters.
  int base_layer_threshold() const { return base_layer_threshold_; }

 private:
  void MaybeApplyPendingParameters();
  bool BlockUsesKeyParameters() const { return block_has_key_frame_; }
  void Generate();
  void ResetBlock();

  const bool red_mode_;
  const int red_payload_type_;
  const int ulpfec_payload_type_;
  const int base_layer_threshold_;
  std::unique_ptr<ForwardErrorCorrection> fec_;

  mutable Mutex mutex_;
  std::optional<std::pair<FecProtectionParams, FecProtectionParams>> pending_params_;
  mutable RateStatistics fec_bitrate_;

  FecProtectionParams delta_params_;
  FecProtectionParams key_params_;
  std::vector<std::unique_ptr<RtpPacketToSend>> media_packets_;
  std::optional<RtpPacketToSend> last_media_packet_;
  std::vector<std::vector<uint8_t>> generated_;
  int num_protected_frames_ = 0;
  bool block_has_key_frame_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_ULPFEC_GENERATOR_H_
