#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_SENDER_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_SENDER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/receive_statistics.h"

namespace webrtc {

class RtcpReceiver;

// Builds and sends compound RTCP: an SR while we send media, else an RR,
// with report blocks from the receive statistics, then SDES CNAME, then
// whatever feedback was asked for. Regular reports go out at the RFC 3550
// interval, randomised to 0.5..1.5 of it. Time is rtc::TimeMillis and the
// NTP clock from rtc::TimeUTCMicros, so the fake clock drives it. Not
// thread-safe; used on the network thread.
class RtcpSender {
 public:
  using Transport = std::function<void(const std::vector<uint8_t>& packet)>;

  struct Config {
    uint32_t ssrc = 0;
    std::string cname;
    // The SSRC our feedback is about when no other is named.
    uint32_t remote_ssrc = 0;
    bool audio = false;
    // 0 picks the default: 5 s for audio, 1 s for video.
    int report_interval_ms = 0;
    int rtp_clock_rate_hz = 90000;
    ReceiveStatistics* receive_statistics = nullptr;  // borrowed, may be null
    const RtcpReceiver* rtcp_receiver = nullptr;      // borrowed, for LSR/DLSR
    Transport transport;
  };

  explicit RtcpSender(Config config);

  // While sending, regular reports are SRs.
  void SetSending(bool sending) { sending_ = sending; }
  // Every RTP packet we sent, for the SR's counts and RTP timestamp.
  void OnSentRtpPacket(uint32_t rtp_timestamp, int64_t capture_time_ms, size_t payload_bytes);
  // A REMB to carry in every compound until cleared; one goes out now.
  void SetRemb(uint64_t bitrate_bps, std::vector<uint32_t> ssrcs);
  void UnsetRemb() { remb_.reset(); }

  // When the next regular report is due.
  int64_t NextReportTimeMs() const { return next_report_ms_; }
  // Sends the regular report if it is due; true when one went out.
  bool Process();

  // Each sends a compound now: a report, SDES, and the feedback named.
  void SendReport();
  void SendNack(uint32_t media_ssrc, const std::vector<uint16_t>& seqs);
  void SendPli(uint32_t media_ssrc);
  void SendFir(uint32_t media_ssrc);

  size_t packets_sent() const { return packets_sent_; }

 private:
  struct Feedback {
    std::vector<uint16_t> nack;
    bool pli = false;
    bool fir = false;
    uint32_t media_ssrc = 0;
  };
  struct Remb {
    uint64_t bitrate_bps;
    std::vector<uint32_t> ssrcs;
  };

  void SendCompound(const Feedback& feedback);
  void ScheduleNext(int64_t now_ms);
  std::vector<rtcp::ReportBlock> ReportBlocks(int64_t now_ms);

  const Config config_;
  const int interval_ms_;
  std::minstd_rand random_;
  bool sending_ = false;
  int64_t next_report_ms_;
  uint32_t packet_count_ = 0;
  uint32_t octet_count_ = 0;
  std::optional<uint32_t> last_rtp_timestamp_;
  int64_t last_capture_time_ms_ = 0;
  std::optional<Remb> remb_;
  uint8_t fir_seq_ = 0;
  size_t packets_sent_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_SENDER_H_
