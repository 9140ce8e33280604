#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_RECEIVER_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_RECEIVER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/ntp_time.h"
#include "modules/rtp_rtcp/source/report_block_rtt.h"
#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc {

// What incoming RTCP asks of us. Called from IncomingPacket, on its thread.
class RtcpReceiverObserver {
 public:
  virtual ~RtcpReceiverObserver() = default;
  virtual void OnNack(uint32_t /*media_ssrc*/, const std::vector<uint16_t>& /*seqs*/) {}
  // PLI, or a FIR with a new command sequence number.
  virtual void OnKeyFrameRequest(uint32_t /*media_ssrc*/) {}
  virtual void OnRemb(uint64_t /*bitrate_bps*/, const std::vector<uint32_t>& /*ssrcs*/) {}
  virtual void OnTransportFeedback(const rtcp::TransportFeedback& /*feedback*/) {}
  virtual void OnReportBlocks(const std::vector<rtcp::ReportBlock>& /*blocks*/,
                              int64_t /*rtt_ms*/) {}
};

// The last sender report from one remote SSRC.
struct ReceivedSenderReport {
  NtpTime ntp;
  uint32_t rtp_timestamp = 0;
  uint32_t packet_count = 0;
  uint32_t octet_count = 0;
  // When it arrived, by our NTP clock.
  NtpTime arrival_ntp;
};

// A report block about one of our streams, with the RTT it gave.
struct ReceivedReportBlock {
  uint32_t reporter_ssrc = 0;
  rtcp::ReportBlock block;
  std::optional<int64_t> rtt_ms;
  int64_t arrival_time_ms = 0;
};

// Parses incoming compound RTCP and keeps what the reports say. Feedback
// is passed on only when it names one of `local_ssrcs`; report blocks are
// kept only for those. Not thread-safe; used on the network thread.
class RtcpReceiver {
 public:
  struct Config {
    std::set<uint32_t> local_ssrcs;
    RtcpReceiverObserver* observer = nullptr;  // borrowed, may be null
  };

  explicit RtcpReceiver(Config config);

  // False when the datagram was dropped as malformed (it is counted).
  bool IncomingPacket(const uint8_t* data, size_t size);

  // Last SR from `remote_ssrc`, for the LSR/DLSR of our reports.
  std::optional<ReceivedSenderReport> LastSenderReport(uint32_t remote_ssrc) const;
  std::optional<ReceivedReportBlock> LastReportBlock(uint32_t local_ssrc) const;
  std::vector<ReceivedReportBlock> ReportBlocks() const;
  // RTT to `remote_ssrc` from its report blocks on our streams.
  const RttStats* Rtt(uint32_t remote_ssrc) const;
  std::optional<std::string> RemoteCname(uint32_t remote_ssrc) const;
  bool ByeReceived(uint32_t remote_ssrc) const { return byes_.count(remote_ssrc) != 0; }

  size_t packets_received() const { return packets_received_; }
  // Whole datagrams dropped plus parts with bad bodies.
  size_t malformed_packets() const { return malformed_packets_; }

 private:
  void HandleReportBlocks(uint32_t reporter, const std::vector<rtcp::ReportBlock>& blocks,
                          NtpTime now);

  const std::set<uint32_t> local_ssrcs_;
  RtcpReceiverObserver* const observer_;

  std::map<uint32_t, ReceivedSenderReport> sender_reports_;
  std::map<uint32_t, ReceivedReportBlock> report_blocks_;  // by our SSRC
  std::map<uint32_t, RttStats> rtts_;                      // by remote SSRC
  std::map<uint32_t, std::string> cnames_;
  std::map<uint32_t, uint8_t> last_fir_seq_;  // by FIR sender
  std::set<uint32_t> byes_;
  size_t packets_received_ = 0;
  size_t malformed_packets_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_RECEIVER_H_
