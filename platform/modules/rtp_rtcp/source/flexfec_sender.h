#ifndef MODULES_RTP_RTCP_SOURCE_FLEXFEC_SENDER_H_
#define MODULES_RTP_RTCP_SOURCE_FLEXFEC_SENDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"
#include "modules/rtp_rtcp/source/ulpfec_generator.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "api/rtp_extension.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Sends FlexFEC-03 for one media SSRC on a FEC SSRC of its own, with its
// own sequence numbers and timestamps. Blocks are collected as the ULPFEC
// generator does, around a FlexFEC error-correction object. Of the header
// extensions only those for bandwidth estimation, MID and RID are used.
// Threads as for UlpfecGenerator.
class FlexfecSender : public VideoFecGenerator {
 public:
  static constexpr uint32_t kRtpClockRateHz = 90000;

  // Sequence number and timestamp continue from `rtp_state`, or start at
  // random (the sequence number in [1, 32767]).
  FlexfecSender(int payload_type,
                uint32_t ssrc,
                uint32_t protected_media_ssrc,
                const std::string& mid,
                const std::vector<RtpExtension>& rtp_header_extensions,
                std::optional<RtpState> rtp_state,
                const std::string& rid = "");
  ~FlexfecSender() override;

  FecType GetFecType() const override { return FecType::kFlexFec; }
  std::optional<uint32_t> FecSsrc() override { return ssrc_; }
  size_t MaxPacketOverhead() const override;
  uint32_t CurrentFecRate() const override;
  void SetProtectionParameters(const FecProtectionParams& delta_params,
                               const FecProtectionParams& key_params) override;
  void AddPacketAndGenerateFec(const RtpPacketToSend& packet) override;
  std::vector<std::unique_ptr<RtpPacketToSend>> GetFecPackets() override;
  std::optional<RtpState> GetRtpState() override;
  // On or off by the lowest bit of `value`; while off nothing is buffered
  // or sent.
  void SetFecEnabled(int flag, int value) override;

  bool fec_enabled() const { return enabled_; }

 private:
  const int payload_type_;
  const uint32_t ssrc_;
  const uint32_t protected_media_ssrc_;
  const std::string mid_;
  const std::string rid_;
  uint32_t timestamp_offset_;
  uint16_t seq_num_;
  RtpHeaderExtensionMap extensions_;
  size_t header_extensions_size_ = 0;
  UlpfecGenerator generator_;
  std::atomic<bool> enabled_{true};

  mutable Mutex mutex_;
  mutable RateStatistics fec_bitrate_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FLEXFEC_SENDER_H_
