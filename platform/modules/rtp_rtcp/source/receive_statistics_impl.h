#ifndef MODULES_RTP_RTCP_SOURCE_RECEIVE_STATISTICS_IMPL_H_
#define MODULES_RTP_RTCP_SOURCE_RECEIVE_STATISTICS_IMPL_H_

#include <bitset>
#include <map>
#include <memory>
#include <optional>

#include "modules/rtp_rtcp/include/receive_statistics.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"

namespace webrtc {

// RFC 3550 Appendix A.1, A.3 and A.8 for one SSRC.
class StreamStatisticianImpl : public StreamStatistician {
 public:
  explicit StreamStatisticianImpl(uint32_t ssrc);

  void OnPacket(uint16_t seq, uint32_t rtp_timestamp, size_t size, int64_t arrival_ms,
                int clock_rate_hz, bool is_retransmission);
  // Closes the current interval.
  rtcp::ReportBlock MakeReportBlock();

  RtpReceiveStats GetStats() const override;
  std::optional<int64_t> BitrateBps() const override;
  std::optional<int> LastReportLossPercent() const override { return last_report_loss_percent_; }

 private:
  // Sequence numbers remembered for duplicate detection.
  // Also how late a packet may be and still count.
  static constexpr int kHistory = 1024;
  // A jump further ahead than this is a restart or a stray (RFC 3550 A.1).
  static constexpr int kMaxDropout = 3000;

  bool SeenAndMark(uint32_t extended_seq);
  void Restart(uint16_t seq);
  int64_t Expected() const;

  const uint32_t ssrc_;
  bool started_ = false;
  uint32_t base_seq_ = 0;          // extended sequence number of the first packet
  uint32_t max_seq_ = 0;           // extended highest sequence number
  // Packets expected in sequences before the last restart.
  int64_t expected_before_restart_ = 0;
  // The sequence number that would confirm a restart.
  std::optional<uint16_t> bad_seq_;
  RtpReceiveStats stats_;
  // Jitter in 1/16 RTP units, as A.8 keeps it to avoid rounding.
  int64_t jitter_q4_ = 0;
  bool have_transit_ = false;
  uint32_t last_rtp_timestamp_ = 0;
  int64_t last_arrival_rtp_ = 0;
  // Interval state for the fraction lost.
  int64_t expected_prior_ = 0;
  int64_t received_prior_ = 0;
  std::optional<int> last_report_loss_percent_;
  std::bitset<kHistory> seen_;
  mutable RateStatistics bitrate_;
};

class ReceiveStatisticsImpl : public ReceiveStatistics {
 public:
  void OnRtpPacket(const RtpPacketReceived& packet, int clock_rate_hz,
                   bool is_retransmission) override;
  const StreamStatistician* GetStatistician(uint32_t ssrc) const override;
  std::vector<rtcp::ReportBlock> RtcpReportBlocks(size_t max_blocks) override;

 private:
  std::map<uint32_t, std::unique_ptr<StreamStatisticianImpl>> streams_;
  // Where the last report stopped, so that many streams take turns.
  uint32_t last_reported_ssrc_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RECEIVE_STATISTICS_IMPL_H_
