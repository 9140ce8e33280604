#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_SENDER_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_SENDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "modules/rtp_rtcp/source/crs_fec_generator.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "api/rtp_extension.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Sends CRs FEC for one media SSRC (video, or audio) on a FEC SSRC of its
// own, with its own sequence numbers and timestamps. Of the header
// extensions only those for bandwidth estimation, MID and RID are used.
// Time comes from rtc::TimeMicros, so the fake clock drives it in tests.
// Threads as for CRsfecGenerator.
class CRsfecSender : public VideoFecGenerator {
 public:
  static constexpr uint32_t kRtpClockRateHz = 90000;

  // Sequence number and timestamp continue from `rtp_state`, or start at
  // random (the sequence number in [1, 32767]).
  CRsfecSender(int payload_type,
               uint32_t fec_ssrc,
               uint32_t protected_media_ssrc,
               const std::string& mid,
               const std::vector<RtpExtension>& rtp_header_extensions,
               std::optional<RtpState> rtp_state,
               const std::string& rid = "");
  ~CRsfecSender() override;

  FecType GetFecType() const override { return FecType::kCrsFec; }
  std::optional<uint32_t> FecSsrc() override { return fec_ssrc_; }
  size_t MaxPacketOverhead() const override;
  uint32_t CurrentFecRate() const override;
  void SetProtectionParameters(const FecProtectionParams& delta_params,
                               const FecProtectionParams& key_params) override;
  // Packets of other SSRCs are ignored, as is everything while disabled.
  void AddPacketAndGenerateFec(const RtpPacketToSend& packet) override;
  std::vector<std::unique_ptr<RtpPacketToSend>> GetFecPackets() override;
  std::optional<RtpState> GetRtpState() override;
  // On or off by the lowest bit of `value`.
  void SetFecEnabled(int flag, int value) override;

  bool fec_enabled() const { return enabled_; }
  const CRsfecGenerator& generator() const { return generator_; }

 private:
  const int payload_type_;
  const uint32_t fec_ssrc_;
  const uint32_t protected_media_ssrc_;
  const std::string mid_;
  const std::string rid_;
  const uint32_t timestamp_offset_;
  uint16_t seq_num_;
  RtpHeaderExtensionMap extensions_;
  size_t header_extensions_size_ = 0;
  CRsfecGenerator generator_;
  std::atomic<bool> enabled_{true};
  int64_t last_generated_log_ms_ = -1;

  mutable Mutex mutex_;
  mutable RateStatistics fec_bitrate_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_SENDER_H_
