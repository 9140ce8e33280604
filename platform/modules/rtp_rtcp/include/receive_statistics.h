#ifndef MODULES_RTP_RTCP_INCLUDE_RECEIVE_STATISTICS_H_
#define MODULES_RTP_RTCP_INCLUDE_RECEIVE_STATISTICS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"

namespace webrtc {

class RtpPacketReceived;

// Counters of one received stream since it started.
struct RtpReceiveStats {
  // Packets that arrived, duplicates not included.
  int64_t packets_received = 0;
  int64_t bytes_received = 0;
  int64_t duplicate_packets = 0;
  int64_t retransmitted_packets = 0;
  // Expected minus received (RFC 3550 A.3); negative never, since
  // duplicates are not counted as received.
  int64_t cumulative_lost = 0;
  uint32_t extended_highest_sequence_number = 0;
  // Interarrival jitter in RTP timestamp units (RFC 3550 A.8).
  uint32_t jitter = 0;
  int64_t last_packet_received_time_ms = 0;
};

// Statistics of one SSRC.
class StreamStatistician {
 public:
  virtual ~StreamStatistician() = default;

  virtual RtpReceiveStats GetStats() const = 0;
  // Bits per second over the last second; nothing before data arrives.
  virtual std::optional<int64_t> BitrateBps() const = 0;
  // Lost x 100 / expected over the interval the last report block closed;
  // nothing before the first block.
  virtual std::optional<int> LastReportLossPercent() const { return std::nullopt; }
};

// Keeps per-SSRC statistics of received RTP and turns them into report
// blocks. Time comes from each packet's arrival time (rtc::TimeMillis when
// it is 0). Not thread-safe; used on the network thread.
class ReceiveStatistics {
 public:
  virtual ~ReceiveStatistics() = default;

  static std::unique_ptr<ReceiveStatistics> Create();

  // `clock_rate_hz` turns arrival times into RTP units for the jitter;
  // `is_retransmission` marks a packet that came through RTX.
  virtual void OnRtpPacket(const RtpPacketReceived& packet, int clock_rate_hz,
                           bool is_retransmission) = 0;
  // Nothing for an SSRC never seen.
  virtual const StreamStatistician* GetStatistician(uint32_t ssrc) const = 0;
  // One block per stream, at most `max_blocks`; each call starts a new
  // interval for the fraction lost. LSR and DLSR are left for the sender.
  virtual std::vector<rtcp::ReportBlock> RtcpReportBlocks(size_t max_blocks) = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RECEIVE_STATISTICS_H_
